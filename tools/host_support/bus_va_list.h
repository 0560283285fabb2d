// A receiver of the bus's log call takes the va_list back out of the variadic arguments as it travelled:
// on 32-bit Windows a va_list is a pointer and travels as one; on the native lane's x86-64 it is an array
// type that decays to a pointer to its element when passed on.
#pragma once

#include <cstdarg>
#include <type_traits>

namespace orvel::host {

using PassedVaList = std::decay_t<va_list>;

}  // namespace orvel::host
