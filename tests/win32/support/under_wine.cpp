#include "tests/win32/support/under_wine.h"

#include <windows.h>

namespace orvel::testing {

bool RunsUnderWine() {
  // ntdll is in every process from its start, so the handle needs no loading or freeing.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace orvel::testing
