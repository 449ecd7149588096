#include "hubsim.h"

// GET api/v1/hub: who the hub is. Needs no token.
void registerHubRoutes(HubSim &sim)
{
    sim.route("GET", QStringLiteral("api/v1/hub"),
              [](HubSim &s, const SimRequest &, const QStringList &) { return SimResponse::json(s.hubInfo()); },
              /*needsToken=*/false);
}
