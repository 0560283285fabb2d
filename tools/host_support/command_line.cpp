/*
 * Copies the process's own arguments into strings that outlive the system's array.
 */
#include "tools/host_support/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/unique_resource.h"

namespace orvel::sim {

std::vector<std::wstring> CommandLineArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // Holds the system's block until return, after the loop has copied each string.
  const platform::win32::UniqueLocalMemory owned(argv);
  std::vector<std::wstring> arguments;
  for (int i = 1; argv != nullptr && i < count; ++i)
    arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace orvel::sim
