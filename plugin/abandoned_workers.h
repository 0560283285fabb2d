// How many workers of this process a close gave up on and are still running.
//
// An abandoned worker is never killed: it keeps its thread and a reference to the plug-in's module until
// the call it is stuck in returns. A host that closes and executes again and again against a registration
// library whose request never returns would otherwise add a thread and a module reference each time, until
// a 32-bit process runs out of address space. So no new worker starts while `kAbandonedWorkerBound` of
// them are alive; once one of them ends, the next execute starts a worker again.
#pragma once

namespace orvel {

// Enough that a server that is merely slow (its requests do return, a while after a close) never keeps
// the policy from running; small enough that the threads left inside a hung library cost the host next to
// nothing (four stacks of the host's default size and four module references).
constexpr int kAbandonedWorkerBound = 4;

// The process-wide count; safe from any thread.
[[nodiscard]] int AbandonedWorkersAlive();
[[nodiscard]] bool AbandonedWorkerBoundReached();
void CountAbandonedWorker();
void UncountAbandonedWorker();

}  // namespace orvel
