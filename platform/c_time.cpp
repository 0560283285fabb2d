#include "platform/c_time.h"

#include <ctime>

namespace orvel::platform {

int64_t CTimeNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::optional<LocalDateTime> CTimeToLocal(int64_t moment) {
  const std::time_t t = static_cast<std::time_t>(moment);
  std::tm local{};
#ifdef _WIN32
  // The Windows C runtime keeps localtime's result per thread.
  const std::tm* result = std::localtime(&t);
  if (result == nullptr)
    return std::nullopt;
  local = *result;
#else
  if (localtime_r(&t, &local) == nullptr)
    return std::nullopt;
#endif
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<int64_t> CTimeLocalMidnight(int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_isdst = -1;  // let the zone's rules decide for that moment
  const std::time_t moment = std::mktime(&local);
  if (moment == static_cast<std::time_t>(-1))
    return std::nullopt;
  return static_cast<int64_t>(moment);
}

}  // namespace orvel::platform
