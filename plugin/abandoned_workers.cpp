#include "plugin/abandoned_workers.h"

#include <atomic>

namespace orvel {
namespace {

// Lives in the module, which every abandoned worker keeps loaded, so it outlives each of them.
std::atomic<int> alive{0};

}  // namespace

int AbandonedWorkersAlive() {
  return alive.load();
}

bool AbandonedWorkerBoundReached() {
  return alive.load() >= kAbandonedWorkerBound;
}

void CountAbandonedWorker() {
  ++alive;
}

void UncountAbandonedWorker() {
  --alive;
}

}  // namespace orvel
