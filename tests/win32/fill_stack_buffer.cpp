// fill_stack_buffer DLL COUNT: loads the test build of orvel.dll at DLL and has its probe write COUNT bytes
// into a 16-byte buffer on its stack; prints "returned" (a text-mode line) when the probe comes back.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3)
    return 2;
  const HMODULE plugin = LoadLibraryW(argv[1]);
  using Probe = int (*)(unsigned);
  const auto probe = plugin != nullptr ? reinterpret_cast<Probe>(reinterpret_cast<void*>(
                                             GetProcAddress(plugin, "OrvelProbeFillStackBuffer")))
                                       : nullptr;
  if (probe == nullptr)
    return 2;
  probe(static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)));
  std::printf("returned\n");
  return 0;
}
