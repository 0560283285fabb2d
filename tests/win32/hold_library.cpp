// A process that keeps a DLL loaded, as the agent keeps orvel.dll: loads the file named on its command
// line, says "loaded" on standard output, and holds it until its standard input ends. The release test
// runs the kit's install and rollback scripts while it holds the plug-in.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/host_support/command_line.h"

int main() {
  const std::vector<std::wstring> arguments = orvel::sim::CommandLineArguments();
  if (arguments.size() != 1) {
    std::fputs("usage: hold-library DLL\n", stderr);
    return 2;
  }
  // The plug-in's DllMain runs, as in the agent; nothing is called.
  const HMODULE library = LoadLibraryExW(arguments[0].c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    std::fprintf(stderr, "hold-library: cannot load the DLL: error %lu\n", GetLastError());
    return 1;
  }
  std::puts("loaded");
  std::fflush(stdout);
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  FreeLibrary(library);
  return 0;
}
