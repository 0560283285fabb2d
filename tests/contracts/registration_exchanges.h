// One contract for every model of the agent's registration library ("kelmRegist.dll"): the exchanges a
// library can script (its answer, its status, no interface, a refused RegInfo document, a late answer) and
// what the plug-in's registration client then observes: whether QueryServer took the answer, the answer's
// text, the error and cause it reports, what went to the debugger channel, and SendReRegInfo's result.
// Each lane runs the table against the models that live there, through the plug-in's own client
// (LoadRegistInterface, QueryServer, SendReRegInfo by the loaded library), so a model that answers other
// than its script says fails here rather than in a test built on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "reregist/regist_interface.h"
#include "reregist/registration_client.h"

namespace orvel::contract {

// What the library is told to do in one exchange.
struct RegistrationScript {
  bool interfaceNull = false;         // CreateRegistInterface gives null
  int32_t status = 0;                 // SendRequest's result
  std::optional<std::string> answer;  // the answer text (bytes); none: the answer pointer stays null
  int32_t accept = 1;                 // SendReRegInfo's result
  uint32_t delayMs = 0;               // SendRequest returns no sooner than this after it was called
};

// What the plug-in's registration client observes.
struct RegistrationSeen {
  bool answered = false;  // QueryServer took the answer
  std::u16string text;    // its text
  std::u16string error;
  std::u16string cause;
  std::vector<std::string> debugOutput;
  int32_t delivered = 0;  // SendReRegInfo's result
  bool late = false;      // SendRequest took at least kLateMs
};

struct RegistrationExchange {
  const char* name;
  RegistrationScript script;
  RegistrationSeen seen;
};

inline const char kFailedRequestNote[] = "00FFEE00_1 Failed!";
inline const char16_t kNotJsonError[] = u"服务器返回Json格式不正确";
inline const char16_t kNotJsonCause[] = u"SendRequest 0 答复不是JSON文档";
inline const char16_t kNullInterfaceCause[] = u"无接口-CreateRegistInterface 返回空";
// The user's details in UTF-8, as the server sends them.
inline const char kDetails[] = "{\"user\":{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"tel\":\"021-555\"}}\n";
inline const char16_t kDetailsText[] = u"{\"user\":{\"name\":\"张三\",\"tel\":\"021-555\"}}\n";
// Long enough to tell a late answer from a prompt one on a loaded machine, short enough for every run.
constexpr uint32_t kLateMs = 400;

// The table: the script, then what the client sees.
inline const std::vector<RegistrationExchange>& RegistrationExchanges() {
  static const std::vector<RegistrationExchange> exchanges = {
      {"an answer", {false, 0, kDetails, 1, 0}, {true, kDetailsText, u"", u"", {}, 1, false}},
      {"a failure status with a text",
       {false, 5, "connect: timed out", 1, 0},
       {false,
        u"",
        u"connect: timed out",
        u"SendRequest 5",
        {kFailedRequestNote, "connect: timed out"},
        1,
        false}},
      {"a failure status without a text",
       {false, 503, std::nullopt, 1, 0},
       {false, u"", u"", u"SendRequest 503", {kFailedRequestNote}, 1, false}},
      {"a failure status with an empty text",
       {false, 7, "", 1, 0},
       {false, u"", u"", u"SendRequest 7", {kFailedRequestNote, ""}, 1, false}},
      {"success without an answer text",
       {false, 0, std::nullopt, 1, 0},
       {false, u"", kNotJsonError, kNotJsonCause, {}, 1, false}},
      {"success with a text that is no JSON document",
       {false, 0, "OK", 1, 0},
       {false, u"OK", kNotJsonError, kNotJsonCause, {}, 1, false}},
      {"no interface", {true, 0, kDetails, 1, 0}, {false, u"", u"", kNullInterfaceCause, {}, 1, false}},
      {"a refused RegInfo document",
       {false, 0, kDetails, 0, 0},
       {true, kDetailsText, u"", u"", {}, 0, false}},
      {"a late answer", {false, 0, kDetails, 1, kLateMs}, {true, kDetailsText, u"", u"", {}, 1, true}},
  };
  return exchanges;
}

// A platform that keeps what goes to the debugger channel instead of writing it.
class DebugChannelKept final : public platform::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  void DebugOutput(const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.emplace_back(text);
  }
  std::vector<std::string> Kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

// One exchange through the plug-in's client, on `platform`, with the library in `agentFolder`; an empty
// result and `problem` set when the library could not be loaded or has no SendReRegInfo.
inline RegistrationSeen Exchange(platform::Platform& platform,
                                 const std::u16string& agentFolder,
                                 std::string& problem) {
  DebugChannelKept channel(platform);
  RegistrationSeen seen;
  reregist::RegistrationLibrary registration;
  const platform::Result<void> loaded = reregist::LoadRegistInterface(channel, registration, agentFolder, 1);
  if (!loaded) {
    problem = std::string("the library did not load: ") + loaded.failure().function + " " +
              std::to_string(loaded.failure().code);
    return seen;
  }
  reregist::ServerAnswer answer;
  const auto start = std::chrono::steady_clock::now();
  seen.answered =
      reregist::QueryServer(channel, registration, "{\"step\":\"checkWorkId\",\"workId\":\"E1\"}\n", answer);
  const auto took = std::chrono::steady_clock::now() - start;
  seen.late = took >= std::chrono::milliseconds(kLateMs);
  seen.text = answer.text;
  seen.error = answer.error;
  seen.cause = answer.cause;
  seen.debugOutput = channel.Kept();
  const platform::Result<void*> send = registration.library->FindExport(reregist::kSendReRegInfoExport);
  if (!send) {
    problem = "the library has no SendReRegInfo";
    return seen;
  }
  const std::string document = "<RegInfo/>";
  seen.delivered = reinterpret_cast<reregist::SendReRegInfoFn>(*send)(document.c_str(),
                                                                      static_cast<int32_t>(document.size()));
  return seen;
}

// `text` with everything outside printable ASCII as \uXXXX, for a message.
inline std::string Shown(const std::u16string& text) {
  std::string shown;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      shown += static_cast<char>(unit);
    } else {
      static const char kDigits[] = "0123456789ABCDEF";
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4)
        shown += kDigits[(unit >> shift) & 0xF];
    }
  }
  return shown;
}

// How `seen` differs from what the exchange says the client sees; with `scriptedText` false (a model that
// writes its own answers) the answer's text is not compared.
inline std::vector<std::string> Disagreements(const RegistrationExchange& exchange,
                                              const RegistrationSeen& seen,
                                              bool scriptedText = true) {
  std::vector<std::string> found;
  const RegistrationSeen& want = exchange.seen;
  if (seen.answered != want.answered)
    found.push_back(std::string("QueryServer ") + (seen.answered ? "took" : "did not take") + " the answer");
  if (scriptedText && seen.text != want.text)
    found.push_back("the answer's text is \"" + Shown(seen.text) + "\", not \"" + Shown(want.text) + "\"");
  if (seen.error != want.error)
    found.push_back("the error is \"" + Shown(seen.error) + "\", not \"" + Shown(want.error) + "\"");
  if (seen.cause != want.cause)
    found.push_back("the cause is \"" + Shown(seen.cause) + "\", not \"" + Shown(want.cause) + "\"");
  if (seen.debugOutput != want.debugOutput) {
    std::string lines;
    for (const std::string& line : seen.debugOutput)
      lines += "[" + line + "]";
    found.push_back("the debugger channel got " + (lines.empty() ? std::string("nothing") : lines));
  }
  if (seen.delivered != want.delivered)
    found.push_back("SendReRegInfo gave " + std::to_string(seen.delivered) + ", not " +
                    std::to_string(want.delivered));
  if (seen.late != want.late)
    found.push_back(want.late ? "the answer came sooner than its delay" : "a prompt answer was counted late");
  return found;
}

}  // namespace orvel::contract
