#include "reregist/cycle.h"

namespace orvel::reregist {

void RunReRegistCycle(const policy::PolicySettings&, CycleServices&) {}

}  // namespace orvel::reregist
