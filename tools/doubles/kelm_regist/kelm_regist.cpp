// A double of the agent's registration library "kelmRegist.dll" for tests and the host simulator.
//
// Scripted per call from the section [kelmRegist] of "doubles.ini" in this DLL's folder (re-read on every
// call, so a test may change it between cycles):
//   create_null=1        CreateRegistInterface returns null
//   status=N             SendRequest's status (default 0)
//   answer=TEXT          the answer text, written out as UTF-8
//   answer_hex=HEX       the answer as raw bytes, two hexadecimal digits per byte (wins over answer)
//   answer_file=NAME     the answer as the raw bytes of a file: a full path, or a file in this folder (wins
//                        over the others)
//   answer_unit=TEXT, answer_repeat=N, answer_end=TEXT (each text also as _hex)
//                        a generated answer: answer (or answer_hex), then the unit N times, then the end
//   answer_null=1        SendRequest leaves the answer pointer null
//   delay_ms=N           SendRequest blocks N ms after recording what it received
//   accept=N             SendReRegInfo's result (default 1)
//   accept_delay_ms=N    SendReRegInfo blocks N ms after recording the document, before it returns
// Everything received is recorded as raw bytes in "received\kelmRegist-<what>-<n>.bin" beside the DLL, n
// counting from 1 per kind: create (the argument's 4 bytes, empty for null), code, subcode, request,
// value (the answer value's 4 bytes on entry), answer (the answer's bytes, when it gives one) and status
// (its 4 bytes), both as SendRequest returns, returned (empty, written when SendRequest returns after its
// delay), reginfo (the document's counted bytes), reginfo_length (the count's 4 bytes) and reginfo_zero
// (the byte after the counted ones).
//
// Builds with KELM_WITHOUT_CREATE or KELM_WITHOUT_SEND leave out that export.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tools/doubles/common/double_script.h"
#include "tools/doubles/common/script_keys.h"
#include "tools/host_support/whole_file.h"

namespace {

using namespace orvel::doubles::registration;

std::wstring Script(const wchar_t* key) {
  return orvel::doubles::ScriptText(kSection, key);
}

long ScriptNumber(const wchar_t* key, long fallback) {
  return orvel::doubles::ScriptNumber(kSection, key, fallback);
}

std::string Utf8(const std::wstring& text) {
  return orvel::doubles::InCodePage(text, CP_UTF8);
}

void Record(const wchar_t* what, const void* data, size_t size) {
  orvel::doubles::Record(kSection, what, data, size);
}

void RecordText(const wchar_t* what, const char* text) {
  Record(what, text, text != nullptr ? std::strlen(text) : 0);
}

// A text key's value as UTF-8, or the raw bytes of its hexadecimal twin when that is there.
std::string TextOrHex(const wchar_t* key, const wchar_t* hexKey) {
  const std::wstring hex = Script(hexKey);
  return !hex.empty() ? orvel::doubles::FromHex(hex) : Utf8(Script(key));
}

// A file named in the script: a full path as it stands, else a file of this folder.
std::wstring ScriptFile(const std::wstring& name) {
  const bool full = (name.size() >= 2 && name[1] == L':') || name[0] == L'\\';
  return full ? name : orvel::doubles::ModuleFolder() + L"\\" + name;
}

std::string ScriptedAnswer() {
  const std::wstring file = Script(kAnswerFile);
  if (!file.empty())
    return orvel::sim::ReadWholeFile(ScriptFile(file)).value_or(std::string());
  std::string answer = TextOrHex(kAnswer, kAnswerHex);
  const long repeat = ScriptNumber(kAnswerRepeat, 0);
  if (repeat > 0) {
    const std::string unit = TextOrHex(kAnswerUnit, kAnswerUnitHex);
    answer.reserve(answer.size() + unit.size() * static_cast<size_t>(repeat));
    for (long i = 0; i < repeat; ++i)
      answer += unit;
    answer += TextOrHex(kAnswerEnd, kAnswerEndHex);
  }
  return answer;
}

// The library's interface object: its table as the plug-in calls it, SendRequest in the fourth slot.
class RegistInterfaceDouble {
 public:
  virtual void Slot0() {}
  virtual void Slot1() {}
  virtual void Slot2() {}
  virtual int32_t SendRequest(const char* code,
                              const char* subCode,
                              char** answer,
                              int32_t* value,
                              const char* request) {
    RecordText(L"code", code);
    RecordText(L"subcode", subCode);
    RecordText(L"request", request);
    Record(L"value", value, value != nullptr ? sizeof *value : 0);

    // The answer stays valid until the next request (a static, not thread-local, object: the library may be
    // unloaded while the thread that asked lives on).
    static std::string kept;
    kept = ScriptedAnswer();
    const bool answered = answer != nullptr && ScriptNumber(kAnswerNull, 0) == 0;
    if (answer != nullptr)
      *answer = answered ? kept.data() : nullptr;
    const long delay = ScriptNumber(kDelayMs, 0);
    if (delay > 0)
      Sleep(static_cast<DWORD>(delay));
    const int32_t status = static_cast<int32_t>(ScriptNumber(kStatus, 0));
    if (answered)
      Record(L"answer", kept.data(), kept.size());
    Record(L"status", &status, sizeof status);
    if (delay > 0)
      Record(L"returned", nullptr, 0);
    return status;
  }
  // After the slots the plug-in uses.
  virtual ~RegistInterfaceDouble() = default;
};

RegistInterfaceDouble theInterface;

}  // namespace

extern "C" {

#if !defined(KELM_WITHOUT_CREATE)
__declspec(dllexport) void* __cdecl CreateRegistInterface(int32_t* argument) {
  Record(L"create", argument, argument != nullptr ? sizeof *argument : 0);
  if (ScriptNumber(kCreateNull, 0) != 0)
    return nullptr;
  return &theInterface;
}
#endif

#if !defined(KELM_WITHOUT_SEND)
__declspec(dllexport) int32_t __cdecl SendReRegInfo(const char* data, int32_t length) {
  const size_t size = data != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
  Record(L"reginfo", data, size);
  Record(L"reginfo_length", &length, sizeof length);
  if (data != nullptr)
    Record(L"reginfo_zero", data + size, 1);
  const long delay = ScriptNumber(kAcceptDelayMs, 0);
  if (delay > 0)
    Sleep(static_cast<DWORD>(delay));
  return static_cast<int32_t>(ScriptNumber(kAccept, 1));
}
#endif
}
