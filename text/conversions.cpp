#include "text/conversions.h"

namespace orvel::text {
namespace {

using platform::CodePage;

// Assigns only on success, so a failed conversion leaves the caller's text as it was.
template <typename Out, typename Converted>
bool AssignOnSuccess(Converted&& converted, Out& out) {
  if (!converted)
    return false;
  out = std::move(*converted);
  return true;
}

}  // namespace

// The platform measures with the terminator, converts into a zero-filled buffer one unit larger and
// answers nothing when either step gives 0; passing c_str() cuts the input at its first zero unit.
platform::Result<std::string> WideToMultiByte(platform::Text& platform,
                                              const std::u16string& text,
                                              CodePage codePage) {
  return platform.FromWide(text.c_str(), codePage);
}

platform::Result<std::u16string> MultiByteToWide(platform::Text& platform,
                                                 const std::string& text,
                                                 CodePage codePage) {
  return platform.ToWide(text.c_str(), codePage);
}

bool WideToSystem(platform::Text& platform, const std::u16string& in, std::string& out) {
  return AssignOnSuccess(WideToMultiByte(platform, in, CodePage::kSystem), out);
}

bool SystemToWide(platform::Text& platform, const std::string& in, std::u16string& out) {
  return AssignOnSuccess(MultiByteToWide(platform, in, CodePage::kSystem), out);
}

bool WideToUtf8(platform::Text& platform, const std::u16string& in, std::string& out) {
  return AssignOnSuccess(WideToMultiByte(platform, in, CodePage::kUtf8), out);
}

bool SystemToUtf8(platform::Text& platform, const std::string& in, std::string& out) {
  std::u16string wide;
  return SystemToWide(platform, in, wide) && WideToUtf8(platform, wide, out);
}

bool Utf8ToWide(platform::Text& platform, const std::string& in, std::u16string& out) {
  return AssignOnSuccess(MultiByteToWide(platform, in, CodePage::kUtf8), out);
}

}  // namespace orvel::text
