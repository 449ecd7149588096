#include "hubsim.h"

void registerApiRoutes(HubSim &)
{
}
