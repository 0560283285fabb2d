// The agent installation this host sits in, laid out by the build: the host executable with orvel.dll
// and the registration double "kelmRegist.dll" beside it, the user-lookup double
// "vesk\NAXGetUserDll.dll" and the record "vesk\orvel.ini"; and the doubles' control blocks, which this
// executable exports (double_control.h).
#pragma once

#include "tools/msvc_abi/double_control.h"
#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {

class AgentLayout {
 public:
  static constexpr int kPathCapacity = 600;

  // Works out the paths from this executable's own; false when it has no folder.
  bool Open();

  const wchar_t* PluginPath() const { return plugin_; }
  const wchar_t* RegistrationPath() const { return registrationLibrary_; }
  const wchar_t* UserLookupPath() const { return userLookupLibrary_; }
  RegistrationControl& Registration();
  UserLookupControl& UserLookup();

  // Empties the record's section "SYSTEM" and both doubles' records, and scripts them to succeed: the
  // employee number `number`, the answer `answer` (UTF-8) with status 0, acceptance 1, no blocking.
  void Reset(const char* number, const char* answer);

  // The record's value under "SYSTEM" (empty when absent).
  void RecordValue(const wchar_t* key, wchar_t* value, int capacity) const;

 private:
  wchar_t folder_[kPathCapacity] = {};
  wchar_t plugin_[kPathCapacity] = {};
  wchar_t record_[kPathCapacity] = {};
  wchar_t registrationLibrary_[kPathCapacity] = {};
  wchar_t userLookupLibrary_[kPathCapacity] = {};
};

}  // namespace msvc_abi
