// How the contract cases show what a call answered.
#pragma once

#include <string>

#include "platform/result.h"

namespace orvel::contracts {

// "ok" or "<function> <code>".
template <class T>
std::string Outcome(const platform::Result<T>& result) {
  if (result.ok())
    return "ok";
  return std::string(result.failure().function) + " " + std::to_string(result.failure().code);
}

}  // namespace orvel::contracts
