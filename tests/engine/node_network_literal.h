// The boundary-node network built the literal way, step by step, as the
// reference the engine's build is compared with: every end numbered through
// its own record, every edge entered into the network, then DropSelfLoops
// and PruneDanglingChains on it. BuildNodeNetwork prunes before the nodes
// enter the network and must give the same nodes and entries.
#pragma once

#include "QvlNodeNetwork.h"

namespace qvltest
{

void BuildNodeNetworkStepByStep(QvlNodeNetwork& network, const QvlElementList& elements);

} // namespace qvltest
