#include "reregist/registration_client.h"

#include "text/conversions.h"
#include "text/json_document.h"

namespace orvel::reregist {
namespace {

constexpr char kRequestCode[] = "00FFEE00";
constexpr char kRequestSubCode[] = "1";
constexpr char kFailedRequestNote[] = "00FFEE00_1 Failed!";
constexpr char16_t kAnswerNotJson[] = u"服务器返回Json格式不正确";

}  // namespace

std::u16string RegistLibraryPath(const std::u16string& agentDirectory) {
  return agentDirectory + u"\\kelmRegist.dll";
}

bool LoadRegistInterface(platform::Platform& platform,
                         RegistrationLibrary& registration,
                         const std::u16string& agentDirectory,
                         int32_t createArgument) {
  registration.registInterface = nullptr;
  // The library resolves its own files against the current directory, so it is set before every request,
  // also when the library stays loaded from an earlier one.
  platform.ChangeCurrentDirectory(agentDirectory);
  if (!registration.library)
    registration.library = platform.OpenLibrary(RegistLibraryPath(agentDirectory)).value_or(nullptr);
  if (!registration.library)
    return false;

  const auto create = reinterpret_cast<CreateRegistInterfaceFn>(
      registration.library->FindExport(kCreateRegistInterfaceExport).value_or(nullptr));
  if (create != nullptr) {
    int32_t argument = createArgument;
    registration.registInterface = create(createArgument != 0 ? &argument : nullptr);
  }
  return true;
}

bool QueryServer(platform::Platform& platform,
                 const RegistrationLibrary& registration,
                 const std::string& request,
                 std::u16string& answer,
                 std::u16string& error) {
  if (registration.registInterface == nullptr)
    return false;

  char* answerText = nullptr;
  int32_t answerValue = 0;
  const int32_t status = registration.registInterface->SendRequest(kRequestCode, kRequestSubCode, &answerText,
                                                                   &answerValue, request.c_str());
  const std::string returned = answerText != nullptr ? std::string(answerText) : std::string();

  if (status != 0) {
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
  text::JsonValue parsed;
  if (!text::ParseJsonDocument(checked, parsed)) {
    error = kAnswerNotJson;
    return false;
  }
  return true;
}

}  // namespace orvel::reregist
