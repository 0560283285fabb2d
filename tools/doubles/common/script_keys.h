// The doubles' scripts: the sections and keys of "doubles.ini" that the doubles read and orvel-host
// writes (each double's own file comment says what they do).
#pragma once

namespace orvel::doubles {

// [kelmRegist], the registration library's script.
namespace registration {
inline constexpr wchar_t kSection[] = L"kelmRegist";
inline constexpr wchar_t kCreateNull[] = L"create_null";
inline constexpr wchar_t kStatus[] = L"status";
inline constexpr wchar_t kAnswer[] = L"answer";
inline constexpr wchar_t kAnswerHex[] = L"answer_hex";
inline constexpr wchar_t kAnswerFile[] = L"answer_file";
inline constexpr wchar_t kAnswerUnit[] = L"answer_unit";
inline constexpr wchar_t kAnswerUnitHex[] = L"answer_unit_hex";
inline constexpr wchar_t kAnswerRepeat[] = L"answer_repeat";
inline constexpr wchar_t kAnswerEnd[] = L"answer_end";
inline constexpr wchar_t kAnswerEndHex[] = L"answer_end_hex";
inline constexpr wchar_t kAnswerNull[] = L"answer_null";
inline constexpr wchar_t kDelayMs[] = L"delay_ms";
inline constexpr wchar_t kAccept[] = L"accept";
inline constexpr wchar_t kAcceptDelayMs[] = L"accept_delay_ms";
}  // namespace registration

// [NAXGetUserDll], the user-lookup library's script.
namespace user_lookup {
inline constexpr wchar_t kSection[] = L"NAXGetUserDll";
inline constexpr wchar_t kNumber[] = L"number";
inline constexpr wchar_t kNumberHex[] = L"number_hex";
inline constexpr wchar_t kResult[] = L"result";
inline constexpr wchar_t kUnterminated[] = L"unterminated";
inline constexpr wchar_t kDelayMs[] = L"delay_ms";
}  // namespace user_lookup

}  // namespace orvel::doubles
