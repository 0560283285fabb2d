/*
 * Derives the installation's paths from the executable's own location and owns the control blocks
 * through which the host and the doubles share scripts and records. Open must succeed before Reset
 * or RecordValue, since both use the record path it builds. The exported functions hand out the
 * same two blocks that Registration and UserLookup return.
 */
#include "tools/msvc_abi/agent_layout.h"

#include "tools/msvc_abi/freestanding.h"

namespace msvc_abi {
namespace {

// `folder` followed by `name`, into `out`.
void Join(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
  const int length = CopyText(out, AgentLayout::kPathCapacity, folder);
  CopyText(out + length, AgentLayout::kPathCapacity - length, name);
}

// Zero-initialised static storage, found by the doubles through the exports below.
RegistrationControl registrationControl;
UserLookupControl userLookupControl;

}  // namespace

bool AgentLayout::Open() {
  const DWORD length = GetModuleFileNameW(nullptr, folder_, kPathCapacity);
  int slash = -1;
  for (DWORD i = 0; i < length; ++i) {
    // Keeps the last backslash, so only the file name is cut off: "C:\a\host.exe" becomes "C:\a".
    if (folder_[i] == L'\\')
      slash = static_cast<int>(i);
  }
  if (slash < 0)
    return false;
  folder_[slash] = 0;
  Join(plugin_, folder_, L"\\orvel.dll");
  Join(record_, folder_, L"\\vesk\\orvel.ini");
  Join(registrationLibrary_, folder_, L"\\kelmRegist.dll");
  Join(userLookupLibrary_, folder_, L"\\vesk\\NAXGetUserDll.dll");
  return true;
}

RegistrationControl& AgentLayout::Registration() {
  return registrationControl;
}

UserLookupControl& AgentLayout::UserLookup() {
  return userLookupControl;
}

void AgentLayout::Reset(const char* number, const char* answer) {
  // A null key removes the whole section, so no value of an earlier case survives.
  WritePrivateProfileStringW(L"SYSTEM", nullptr, nullptr, record_);
  // Zeroing also clears blockMs, answerIsNull and status, so a case must script those after
  // calling Reset.
  memset(&registrationControl, 0, sizeof registrationControl);
  CopyText(registrationControl.answer, static_cast<int>(sizeof registrationControl.answer), answer);
  registrationControl.accept = 1;
  memset(&userLookupControl, 0, sizeof userLookupControl);
  CopyText(userLookupControl.number, static_cast<int>(sizeof userLookupControl.number), number);
}

void AgentLayout::RecordValue(const wchar_t* key, wchar_t* value, int capacity) const {
  // A missing key yields the empty default, so absent and empty values look alike to the caller.
  GetPrivateProfileStringW(L"SYSTEM", key, L"", value, static_cast<DWORD>(capacity), record_);
}

}  // namespace msvc_abi

extern "C" {

__declspec(dllexport) msvc_abi::RegistrationControl* __cdecl RegistrationDoubleControl() {
  return &msvc_abi::registrationControl;
}

__declspec(dllexport) msvc_abi::UserLookupControl* __cdecl UserLookupDoubleControl() {
  return &msvc_abi::userLookupControl;
}
}
