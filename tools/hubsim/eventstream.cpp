#include "hubsim.h"

void registerEventStream(HubSim &)
{
}
