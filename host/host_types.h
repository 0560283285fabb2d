// The types and calling conventions of the host boundary.
//
// The host calls the plug-in's objects by position in their tables of operations and calls its export and
// bus function as plain C functions, so these declarations are the contract. Interface operations use the
// compiler's default convention for member functions (thiscall on 32-bit Windows, as MinGW g++ and MSVC
// both use); the export, the agent libraries' exports and the bus function are __cdecl.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ORVEL_CDECL __cdecl
#else
#define ORVEL_CDECL
#endif

namespace orvel {

// A UTF-16 unit as the host's interfaces pass it: wchar_t on Windows; on the native lane, where wchar_t is
// 32 bits wide, char16_t of the same size stands in.
#if defined(_WIN32)
using HostWideChar = wchar_t;
#else
using HostWideChar = char16_t;
#endif
static_assert(sizeof(HostWideChar) == 2, "the host's wide text is UTF-16");

// The host's single callback: a bus code, then code-specific arguments.
using BusFunction = int(ORVEL_CDECL*)(int code, ...);

// The module identifier of every log line, and the identifier an execute message gives a policy object:
// the plug-in identifier 0x201C5 shifted left by eight bits, with 1 in the low byte.
constexpr int32_t kModuleId = 0x201C501;
constexpr uint32_t kPolicyPluginId = 0x201C5;
constexpr uint32_t kBusHandoverPluginId = 0xFF000001;

}  // namespace orvel
