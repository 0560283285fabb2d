#include "reregist/registration_client.h"

#include <json/value.h>

#include "reregist/failure_cause.h"
#include "text/conversions.h"
#include "text/json_document.h"

namespace orvel::reregist {
namespace {

constexpr char kRequestCode[] = "00FFEE00";
constexpr char kRequestSubCode[] = "1";
constexpr char kFailedRequestNote[] = "00FFEE00_1 Failed!";
constexpr char16_t kAnswerNotJson[] = u"服务器返回Json格式不正确";
// Causes of a failed request beside a platform call's own.
constexpr char16_t kNoInterface[] = u"无接口-";
constexpr char16_t kNullInterface[] = u"CreateRegistInterface 返回空";
constexpr char16_t kStatusCause[] = u"SendRequest ";
constexpr char16_t kNotJsonCause[] = u"SendRequest 0 答复不是JSON文档";

std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string RegistLibraryPath(const std::u16string& agentDirectory) {
  return agentDirectory + u"\\kelmRegist.dll";
}

platform::Result<void> LoadRegistInterface(platform::Platform& platform,
                                           RegistrationLibrary& registration,
                                           const std::u16string& agentDirectory,
                                           int32_t createArgument) {
  registration.registInterface = nullptr;
  registration.noInterfaceCause = kNoInterface;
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
  int32_t argument = createArgument;
  registration.registInterface =
      reinterpret_cast<CreateRegistInterfaceFn>(*create)(createArgument != 0 ? &argument : nullptr);
  registration.noInterfaceCause = registration.registInterface == nullptr
                                      ? kNoInterface + std::u16string(kNullInterface)
                                      : std::u16string();
  return {};
}

bool QueryServer(platform::Platform& platform,
                 const RegistrationLibrary& registration,
                 const std::string& request,
                 std::u16string& answer,
                 std::u16string& error,
                 std::u16string* cause) {
  std::u16string ignored;
  std::u16string& failedBecause = cause != nullptr ? *cause : ignored;
  if (registration.registInterface == nullptr) {
    failedBecause = registration.noInterfaceCause;
    return false;
  }

  char* answerText = nullptr;
  int32_t answerValue = 0;
  const int32_t status = registration.registInterface->SendRequest(kRequestCode, kRequestSubCode, &answerText,
                                                                   &answerValue, request.c_str());
  const std::string returned = answerText != nullptr ? std::string(answerText) : std::string();

  if (status != 0) {
    failedBecause = kStatusCause + Number(status);
    platform.DebugOutput(kFailedRequestNote);
    text::Utf8ToWide(platform, returned, error);
    if (answerText != nullptr)
      platform.DebugOutput(answerText);
    return false;
  }

  answer.clear();
  if (answerText != nullptr)
    text::Utf8ToWide(platform, returned, answer);

  // The check runs on the answer as it will be parsed later: its UTF-8 form, back from the wide text.
  std::string checked;
  text::WideToUtf8(platform, answer, checked);
  Json::Value parsed;
  if (!text::ParseJsonDocument(checked, parsed)) {
    error = kAnswerNotJson;
    failedBecause = kNotJsonCause;
    return false;
  }
  return true;
}

}  // namespace orvel::reregist
