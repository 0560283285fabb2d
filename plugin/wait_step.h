// The length of one step of the worker's wait between cycles. Each binary that links the core supplies it
// (wait_step.cpp, built with ORVEL_WAIT_STEP_MS): 60000 ms in the shipped plug-in.
#pragma once

#include <cstdint>

namespace orvel {

extern const uint32_t kWaitStepMs;

}  // namespace orvel
