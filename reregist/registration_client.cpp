#include "reregist/registration_client.h"

#include <cstring>
#include <string>

#include "reregist/agent_layout.h"
#include "reregist/failure_cause.h"
#include "text/conversions.h"
#include "text/json_document.h"

namespace orvel::reregist {
namespace {

constexpr char kRequestCode[] = "00FFEE00";
constexpr char kRequestSubCode[] = "1";
constexpr char kFailedRequestNote[] = "00FFEE00_1 Failed!";
constexpr char16_t kAnswerNotJson[] = u"服务器返回Json格式不正确";
constexpr char16_t kAnswerTooLong[] = u"服务器返回数据超过1048576字节";
constexpr char16_t kAnswerNotConverted[] = u"服务器返回数据无法转换";
// Of an answer beyond the limit only this much is converted, for its line: enough UTF-8 for
// kShownAnswerUnits units, whatever the characters.
constexpr size_t kShownPrefixBytes = 4 * kShownAnswerUnits;

// Causes of a failed request beside a platform call's own.
constexpr char16_t kNoInterface[] = u"无接口-";
constexpr char16_t kNullInterface[] = u"CreateRegistInterface 返回空";
constexpr char16_t kStatusCause[] = u"SendRequest ";
constexpr char16_t kNotJsonCause[] = u"SendRequest 0 答复不是JSON文档";
constexpr char16_t kTooLongCause[] = u"SendRequest 0 答复超过1048576字节-";
constexpr char16_t kBytes[] = u"字节";

std::u16string DecimalText(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string RegistLibraryPath(const std::u16string& agentDirectory) {
  return RegistLibraryPathIn(agentDirectory);
}

platform::Result<void> LoadRegistInterface(platform::Platform& platform,
                                           RegistrationLibrary& registration,
                                           const std::u16string& agentDirectory,
                                           int32_t createArgument) {
  registration.registInterface = nullptr;
  registration.noInterfaceCause = kNoInterface;
  // No library path is made from an unknown agent folder: a relative one would be searched for.
  if (agentDirectory.empty())
    return platform::Failure{"LoadLibraryExW", 161};  // ERROR_BAD_PATHNAME, as the platform refuses it
  // The library resolves its own files against the current directory, so it is set before every request,
  // also when the library stays loaded from an earlier one.
  platform.ChangeCurrentDirectory(agentDirectory);
  if (!registration.library) {
    platform::Result<std::unique_ptr<platform::Library>> loaded =
        platform.OpenLibrary(RegistLibraryPath(agentDirectory));
    if (!loaded)
      return loaded.failure();
    registration.library = std::move(*loaded);
  }

  const platform::Result<void*> create = registration.library->FindExport(kCreateRegistInterfaceExport);
  if (!create) {
    registration.noInterfaceCause += DescribeFailure(platform, create.failure());
    return {};
  }
  if (!registration.MayCall())
    return {};
  int32_t argument = createArgument;
  registration.registInterface =
      reinterpret_cast<CreateRegistInterfaceFn>(*create)(createArgument != 0 ? &argument : nullptr);
  registration.noInterfaceCause = registration.registInterface == nullptr
                                      ? kNoInterface + std::u16string(kNullInterface)
                                      : std::u16string();
  return {};
}

std::u16string ShownText(const std::u16string& text, size_t bytes) {
  if (text.size() <= kShownAnswerUnits)
    return text;
  size_t shown = kShownAnswerUnits;
  const char16_t last = text[shown - 1];
  if (last >= 0xD800 && last <= 0xDBFF)
    --shown;  // the pair's second half lies beyond
  return text.substr(0, shown) + u"…(" + DecimalText(static_cast<int64_t>(bytes)) + u"字节)";
}

bool QueryServer(platform::Platform& platform,
                 const RegistrationLibrary& registration,
                 const std::string& request,
                 ServerAnswer& answer) {
  if (registration.registInterface == nullptr || !registration.MayCall()) {
    answer.cause = registration.noInterfaceCause;
    return false;
  }

  char* answerText = nullptr;
  int32_t answerValue = 0;
  const int32_t status = registration.registInterface->SendRequest(kRequestCode, kRequestSubCode, &answerText,
                                                                   &answerValue, request.c_str());
  // Measured in place: nothing of an answer beyond the limit is copied.
  answer.bytes = answerText != nullptr ? std::strlen(answerText) : 0;
  const bool tooLong = answer.bytes > kLargestAnswerBytes;
  const std::string returned = answerText != nullptr
                                   ? std::string(answerText, tooLong ? kShownPrefixBytes : answer.bytes)
                                   : std::string();

  if (status != 0) {
    answer.cause = kStatusCause + DecimalText(status);
    platform.DebugOutput(kFailedRequestNote);
    std::u16string explanation;
    text::Utf8ToWide(platform, returned, explanation);
    answer.error = ShownText(explanation, answer.bytes);
    if (answerText != nullptr)
      platform.DebugOutput(returned.c_str());
    return false;
  }

  answer.text.clear();
  if (tooLong) {
    text::Utf8ToWide(platform, returned, answer.text);
    answer.error = kAnswerTooLong;
    answer.cause = kTooLongCause + DecimalText(static_cast<int64_t>(answer.bytes)) + kBytes;
    return false;
  }
  platform::Result<std::u16string> wide =
      text::MultiByteToWide(platform, returned, platform::CodePage::kUtf8);
  if (!wide && !returned.empty()) {
    answer.error = kAnswerNotConverted;
    answer.cause = DescribeFailure(platform, wide.failure());
    return false;
  }
  answer.text = std::move(wide).value_or(std::u16string());

  // The answer is read as its UTF-8 form, back from the wide text, once: the document is what the
  // details are taken from.
  const platform::Result<std::string> utf8 =
      text::WideToMultiByte(platform, answer.text, platform::CodePage::kUtf8);
  if (!utf8 && !answer.text.empty()) {
    answer.error = kAnswerNotConverted;
    answer.cause = DescribeFailure(platform, utf8.failure());
    return false;
  }
  if (!text::ParseJsonDocument(utf8.value_or(std::string()), answer.document)) {
    answer.error = kAnswerNotJson;
    answer.cause = kNotJsonCause;
    return false;
  }
  return true;
}

}  // namespace orvel::reregist
