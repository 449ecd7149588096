#include "routes_common.h"

// GET api/v1/hub: who the hub is, with its permit-join window as it stands. Needs no token.
void registerHubRoutes(HubSim &sim)
{
    sim.route("GET", QStringLiteral("api/v1/hub"),
              [](HubSim &s, const SimRequest &, const QStringList &) { return SimResponse::json(sim::liveHubInfo(s)); },
              /*needsToken=*/false);
}
