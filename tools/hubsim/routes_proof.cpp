#include "hubsim.h"

void registerProofRoutes(HubSim &)
{
}
