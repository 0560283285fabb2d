/*
 * Turns the build's ORVEL_WAIT_STEP_MS into the constant that paces the worker's wait.
 */
#include "plugin/wait_step.h"

#ifndef ORVEL_WAIT_STEP_MS
#error "ORVEL_WAIT_STEP_MS names the worker's wait step in milliseconds"
#endif

namespace orvel {

extern const uint32_t kWaitStepMs = ORVEL_WAIT_STEP_MS;

}  // namespace orvel
