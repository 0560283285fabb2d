#include "tools/msvc_abi/agent_layout.h"

#include "tools/msvc_abi/checks.h"
#include "tools/msvc_abi/freestanding.h"

namespace msvc_abi {
namespace {

// `folder` followed by `name`, into `out`.
void Join(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
  const int length = CopyText(out, AgentLayout::kPathCapacity, folder);
  CopyText(out + length, AgentLayout::kPathCapacity - length, name);
}

// The double's control block, or null with a message.
void* LoadControl(const wchar_t* path, const char* exportName) {
  HMODULE module = LoadLibraryW(path);  // kept for the life of the process, as the plug-in keeps it
  void* control = module != nullptr ? GetProcAddress(module, exportName) : nullptr;
  if (control == nullptr) {
    Print("FAIL  no MSVC-mode double with ");
    Print(exportName);
    Print(" at ");
    PrintWide(path);
    Print("\n");
  }
  return control;
}

}  // namespace

bool AgentLayout::Open() {
  const DWORD length = GetModuleFileNameW(nullptr, folder_, kPathCapacity);
  int slash = -1;
  for (DWORD i = 0; i < length; ++i) {
    if (folder_[i] == L'\\')
      slash = static_cast<int>(i);
  }
  if (slash < 0)
    return false;
  folder_[slash] = 0;
  Join(plugin_, folder_, L"\\orvel.dll");
  Join(record_, folder_, L"\\vesk\\orvel.ini");

  wchar_t path[kPathCapacity];
  Join(path, folder_, L"\\kelmRegist.dll");
  auto registration = reinterpret_cast<RegistrationControlFn>(LoadControl(path, kRegistrationControlExport));
  Join(path, folder_, L"\\vesk\\NAXGetUserDll.dll");
  auto userLookup = reinterpret_cast<UserLookupControlFn>(LoadControl(path, kUserLookupControlExport));
  if (registration == nullptr || userLookup == nullptr)
    return false;
  registration_ = registration();
  userLookup_ = userLookup();
  return true;
}

void AgentLayout::Reset(const char* number, const char* answer) {
  WritePrivateProfileStringW(L"SYSTEM", nullptr, nullptr, record_);
  memset(registration_, 0, sizeof *registration_);
  CopyText(registration_->answer, static_cast<int>(sizeof registration_->answer), answer);
  registration_->accept = 1;
  memset(userLookup_, 0, sizeof *userLookup_);
  CopyText(userLookup_->number, static_cast<int>(sizeof userLookup_->number), number);
}

void AgentLayout::RecordValue(const wchar_t* key, wchar_t* value, int capacity) const {
  GetPrivateProfileStringW(L"SYSTEM", key, L"", value, static_cast<DWORD>(capacity), record_);
}

}  // namespace msvc_abi
