#include "platform/c_time.h"

#include <cerrno>
#include <ctime>

namespace orvel::platform {

// A moment is 64-bit from the clock to the calendar: a 32-bit time_t ends on 2038-01-19 03:14:07 UTC
// (the win32 lane asks MinGW for the 64-bit one, see cmake/OrvelOptions.cmake).
static_assert(sizeof(std::time_t) == sizeof(int64_t), "the C library's time_t must hold 64 bits");

int64_t CTimeNow() {
  return std::time(nullptr);
}

Result<LocalDateTime> CTimeToLocal(int64_t moment) {
  if (!InCalendarSpan(moment))
    return Failure{"localtime", EINVAL};
  const std::time_t t = moment;
  std::tm local{};
  errno = 0;
#ifdef _WIN32
  // The Windows C runtime keeps localtime's result per thread.
  const std::tm* result = std::localtime(&t);
  if (result == nullptr)
    return Failure{"localtime", static_cast<uint32_t>(errno)};
  local = *result;
#else
  if (localtime_r(&t, &local) == nullptr)
    return Failure{"localtime", static_cast<uint32_t>(errno)};
#endif
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace orvel::platform
