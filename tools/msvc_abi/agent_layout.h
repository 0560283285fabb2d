// The agent installation this host sits in, laid out by the build: the host executable with orvel.dll
// and the registration double "kelmRegist.dll" beside it, the user-lookup double
// "vesk\NAXGetUserDll.dll" and the record "vesk\orvel.ini". The host loads both doubles itself, for
// their control blocks; the plug-in's own loads of the same paths get the same modules.
#pragma once

#include "tools/msvc_abi/double_control.h"
#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {

class AgentLayout {
 public:
  static constexpr int kPathCapacity = 600;

  // False when a double is missing or lacks its control export; the message names it.
  bool Open();

  const wchar_t* PluginPath() const { return plugin_; }
  RegistrationControl& Registration() { return *registration_; }
  UserLookupControl& UserLookup() { return *userLookup_; }

  // Empties the record's section "SYSTEM" and both doubles' records, and scripts them to succeed: the
  // employee number `number`, the answer `answer` (UTF-8) with status 0, acceptance 1, no blocking.
  void Reset(const char* number, const char* answer);

  // The record's value under "SYSTEM" (empty when absent).
  void RecordValue(const wchar_t* key, wchar_t* value, int capacity) const;

 private:
  wchar_t folder_[kPathCapacity] = {};
  wchar_t plugin_[kPathCapacity] = {};
  wchar_t record_[kPathCapacity] = {};
  RegistrationControl* registration_ = nullptr;
  UserLookupControl* userLookup_ = nullptr;
};

}  // namespace msvc_abi
