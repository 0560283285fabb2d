#include "tools/orvel_host/layout.h"

#include <windows.h>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
namespace {

struct FindPolicy {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
using UniqueFind = platform::win32::UniqueResource<FindPolicy>;

// A value GetPrivateProfileStringW gives back unchanged: no line break or other control character, no
// blank at either end (the profile functions drop them) and no quotes around it (they drop those too).
bool SurvivesProfile(const std::wstring& value) {
  if (value.empty())
    return true;
  for (const wchar_t c : value)
    if (c < 0x20)
      return false;
  if (value.front() == L' ' || value.back() == L' ')
    return false;
  return !(value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
           value.back() == value.front());
}

bool IsValidUtf8(const std::string& bytes) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                             nullptr, 0) > 0 ||
         bytes.empty();
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

void Line(std::wstring& script, const wchar_t* key, const std::wstring& value) {
  script += key;
  script += L"=" + value + L"\r\n";
}

bool CopyInto(const std::wstring& from, const std::wstring& to, std::string& error) {
  if (CopyFileW(from.c_str(), to.c_str(), FALSE))
    return true;
  error =
      "cannot copy " + WideToUtf8(from) + " to " + WideToUtf8(to) + ": " + SystemErrorText(GetLastError());
  return false;
}

bool WriteScript(const std::wstring& path, const std::wstring& script, std::string& error) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(script.data()), script.size() * sizeof(wchar_t));
  if (WriteWholeFile(path, bytes))
    return true;
  error = "cannot write " + WideToUtf8(path) + ": " + SystemErrorText(GetLastError());
  return false;
}

void RemoveFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

}  // namespace

std::wstring RegistrationDouble(const Kit& kit, const Scenario& scenario) {
  const std::wstring folder = kit.doublesFolder + L"\\kelm_regist";
  switch (scenario.server.library) {
    case LibraryVariant::kMissing:
      return {};
    case LibraryVariant::kWithoutCreate:
      return folder + L"\\no_create\\kelmRegist.dll";
    case LibraryVariant::kWithoutSend:
      return folder + L"\\no_send\\kelmRegist.dll";
    default:
      return folder + L"\\kelmRegist.dll";
  }
}

std::wstring UserLookupDouble(const Kit& kit, const Scenario& scenario) {
  const std::wstring folder = kit.doublesFolder + L"\\nax_get_user";
  switch (scenario.user.library) {
    case LibraryVariant::kMissing:
      return {};
    case LibraryVariant::kWithoutExport:
      return folder + L"\\no_export\\NAXGetUserDll.dll";
    default:
      return folder + L"\\NAXGetUserDll.dll";
  }
}

std::wstring RegistrationScript(const Scenario& scenario) {
  const Server& server = scenario.server;
  std::wstring script = L"[kelmRegist]\r\n";
  Line(script, L"status", std::to_wstring(server.status));
  Line(script, L"accept", std::to_wstring(server.accept));
  Line(script, L"delay_ms", std::to_wstring(server.delayMs));
  if (server.nullInterface)
    Line(script, L"create_null", L"1");
  if (!server.answer) {
    Line(script, L"answer_null", L"1");
  } else {
    const std::wstring text = Utf8ToWide(*server.answer);
    if (IsValidUtf8(*server.answer) && SurvivesProfile(text))
      Line(script, L"answer", text);
    else
      Line(script, L"answer_hex", Hex(*server.answer));
  }
  return script;
}

std::wstring UserLookupScript(const Scenario& scenario) {
  const UserLookup& user = scenario.user;
  std::wstring script = L"[NAXGetUserDll]\r\n";
  if (user.employeeNumber) {
    const std::wstring text = Utf8ToWide(*user.employeeNumber);
    if (IsValidUtf8(*user.employeeNumber) && SurvivesProfile(text))
      Line(script, L"number", text);
    else
      Line(script, L"number_hex", Hex(*user.employeeNumber));
  }
  Line(script, L"result", std::to_wstring(user.result));
  Line(script, L"delay_ms", std::to_wstring(user.delayMs));
  return script;
}

bool PrepareLayout(const Kit& kit, const Scenario& scenario, const LayoutPaths& layout, std::string& error) {
  if (!MakeFolders(layout.vesk())) {
    error = "cannot create the agent folder " + WideToUtf8(layout.vesk()) + ": " +
            SystemErrorText(GetLastError());
    return false;
  }
  RemoveLayout(layout.root + L"\\received");
  RemoveLayout(layout.vesk() + L"\\received");
  for (const std::wstring& stale :
       {layout.record(), layout.root + L"\\kelmRegist.dll", layout.vesk() + L"\\NAXGetUserDll.dll"})
    RemoveFile(stale);

  if (!CopyInto(kit.hostExecutable, layout.hostExecutable(), error) ||
      !CopyInto(kit.plugin, layout.plugin(), error))
    return false;
  const std::wstring registration = RegistrationDouble(kit, scenario);
  if (!registration.empty() && !CopyInto(registration, layout.root + L"\\kelmRegist.dll", error))
    return false;
  const std::wstring userLookup = UserLookupDouble(kit, scenario);
  if (!userLookup.empty() && !CopyInto(userLookup, layout.vesk() + L"\\NAXGetUserDll.dll", error))
    return false;
  return WriteScript(layout.root + L"\\doubles.ini", RegistrationScript(scenario), error) &&
         WriteScript(layout.vesk() + L"\\doubles.ini", UserLookupScript(scenario), error);
}

void RemoveLayout(const std::wstring& root) {
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((root + L"\\*").c_str(), &found));
  if (search) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring path = root + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveLayout(path);
      else
        RemoveFile(path);
    } while (FindNextFileW(search.get(), &found));
  }
  RemoveDirectoryW(root.c_str());
}

}  // namespace orvel::host
