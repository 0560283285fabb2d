#include "reregist/registration_client.h"

#include <cstring>
#include <string>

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

std::u16string DecimalText(size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string RegistLibraryPath(const std::u16string& agentDirectory) {
  return agentDirectory + u"\\kelmRegist.dll";
}

bool LoadRegistInterface(platform::Platform& platform,
                         RegistrationLibrary& registration,
                         const std::u16string& agentDirectory,
                         int32_t createArgument) {
  registration.registInterface = nullptr;
  if (agentDirectory.empty())
    return false;
  // The library resolves its own files against the current directory, so it is set before every request,
  // also when the library stays loaded from an earlier one.
  platform.ChangeCurrentDirectory(agentDirectory);
  if (!registration.library)
    registration.library = platform.OpenLibrary(RegistLibraryPath(agentDirectory)).value_or(nullptr);
  if (!registration.library)
    return false;

  const auto create = reinterpret_cast<CreateRegistInterfaceFn>(
      registration.library->FindExport(kCreateRegistInterfaceExport).value_or(nullptr));
  if (create != nullptr && registration.MayCall()) {
    int32_t argument = createArgument;
    registration.registInterface = create(createArgument != 0 ? &argument : nullptr);
  }
  return true;
}

std::u16string ShownText(const std::u16string& text, size_t bytes) {
  if (text.size() <= kShownAnswerUnits)
    return text;
  size_t shown = kShownAnswerUnits;
  const char16_t last = text[shown - 1];
  if (last >= 0xD800 && last <= 0xDBFF)
    --shown;  // the pair's second half lies beyond
  return text.substr(0, shown) + u"…(" + DecimalText(bytes) + u"字节)";
}

bool QueryServer(platform::Platform& platform,
                 const RegistrationLibrary& registration,
                 const std::string& request,
                 ServerAnswer& answer) {
  if (registration.registInterface == nullptr || !registration.MayCall())
    return false;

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
    return false;
  }
  if (!text::Utf8ToWide(platform, returned, answer.text) && !returned.empty()) {
    answer.error = kAnswerNotConverted;
    return false;
  }

  // The answer is read as its UTF-8 form, back from the wide text, once: the document is what the
  // details are taken from.
  std::string utf8;
  if (!text::WideToUtf8(platform, answer.text, utf8) && !answer.text.empty()) {
    answer.error = kAnswerNotConverted;
    return false;
  }
  if (!text::ParseJsonDocument(utf8, answer.document)) {
    answer.error = kAnswerNotJson;
    return false;
  }
  return true;
}

}  // namespace orvel::reregist
