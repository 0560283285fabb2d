// The host-side programs' settings from the environment (a test's ORVEL_DLL, the doubles' paths).
#pragma once

#include <cstdlib>
#include <string>

namespace orvel::sim {

// The value of the environment variable `name`, empty when it is not set.
[[nodiscard]] inline std::wstring EnvironmentValue(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value != nullptr ? value : L"";
}

}  // namespace orvel::sim
