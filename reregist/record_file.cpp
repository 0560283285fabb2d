#include "reregist/record_file.h"

#include <cstdio>

#include "host/log_lines.h"
#include "reregist/agent_directory.h"
#include "text/text_rules.h"

namespace orvel::reregist {
namespace {

constexpr char16_t kSection[] = u"SYSTEM";
constexpr char16_t kCrcKey[] = u"crc";
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPerWeek = 7;

// Characters [first, first + count) of `text`, as far as the text goes.
std::u16string Piece(const std::u16string& text, size_t first, size_t count) {
  return first < text.size() ? text.substr(first, count) : std::u16string();
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

// What reading a profile value may take for white space at either end: control characters and the
// Unicode spaces (as the ANSI file may hold them, or a best-fit conversion may turn them into blanks).
// Generous on purpose: quoting a value that did not need it changes nothing of what is read back.
bool IsBlank(char16_t c) {
  return c <= u' ' || c == u'\x7F' || c == u'\x85' || c == u'\xA0' || c == u'\x1680' ||
         (c >= u'\x2000' && c <= u'\x200B') || c == u'\x2028' || c == u'\x2029' || c == u'\x202F' ||
         c == u'\x205F' || c == u'\x3000' || c == u'\xFEFF';
}

bool IsQuotationMark(char16_t c) {
  return c == u'"' || c == u'\'';
}

bool ReadingWouldChange(char16_t end) {
  return IsBlank(end) || IsQuotationMark(end);
}

}  // namespace

std::u16string RecordFile::Locate() {
  return AgentDirectory(platform_) + u"\\vesk\\orvel.ini";
}

std::u16string RecordFile::ReadValue(const std::u16string& key) {
  return platform_.ReadProfileString(Locate(), kSection, key, kRecordValueCapacity)
      .value_or(std::u16string());
}

void RecordFile::WriteValue(const std::u16string& key, const std::u16string& value) {
  if (!IsRecordable(value))
    return;
  platform_.WriteProfileString(Locate(), kSection, key, StoredForm(value));
}

void RecordFile::Clear() {
  platform_.RemoveProfileSection(Locate(), kSection);
}

void RecordFile::CheckPolicyCrc(const std::u16string& policyCrc) {
  const std::u16string storedCrc = ReadValue(kCrcKey);
  if (storedCrc.empty()) {
    Log(bus_, ORVEL_HERE, log_lines::kFirstPolicy);
  } else if (storedCrc != policyCrc) {
    Log(bus_, ORVEL_HERE, log_lines::kPolicyChanged);
    Clear();
  }
  WriteValue(kCrcKey, policyCrc);
}

void RecordFile::CheckRecordAge(const std::u16string& storedTime, const std::u16string& forceTime) {
  if (storedTime.empty())
    return;
  // A hand-edited or cut stamp names no date: such a record is kept rather than guessed at.
  const RecordDate date = ReadRecordDate(storedTime);
  if (!IsFormableDate(date))
    return;
  const platform::Result<int64_t> recordDate = platform_.LocalMidnight(date.year, date.month, date.day);
  if (!recordDate)
    return;
  const int64_t ageDays = WholeDaysBetween(*recordDate, platform_.Now());
  if (HasOutlived(ageDays, text::ReadWholeNumber(forceTime)))
    Clear();
}

std::u16string RecordFile::FormatRecordTime() {
  const platform::Result<platform::LocalDateTime> now = platform_.ToLocalTime(platform_.Now());
  return now ? FormatTimeStamp(*now) : std::u16string();
}

bool IsRecordable(const std::u16string& value) {
  return value.find_first_of(std::u16string(u"\r\n\0", 3)) == std::u16string::npos;
}

std::u16string StoredForm(const std::u16string& value) {
  if (value.empty() || (!ReadingWouldChange(value.front()) && !ReadingWouldChange(value.back())))
    return value;
  // Reading removes exactly one pair of matching quotation marks around the value, inner ones stay.
  return u'"' + value + u'"';
}

RecordDate ReadRecordDate(const std::u16string& storedTime) {
  return RecordDate{text::ReadWholeNumber(Piece(storedTime, 0, 4)),
                    text::ReadWholeNumber(Piece(storedTime, 5, 2)),
                    text::ReadWholeNumber(Piece(storedTime, 8, 2))};
}

bool IsFormableDate(const RecordDate& date) {
  return date.year >= 1900 && InRange(date.month, 1, 12) && InRange(date.day, 1, 31);
}

int64_t WholeDaysBetween(int64_t from, int64_t to) {
  return (to - from) / kSecondsPerDay;  // C++ division truncates toward zero
}

bool HasOutlived(int64_t ageDays, int32_t forceTimeWeeks) {
  // In 64 bits: a week count near the 32-bit limits must not wrap into the opposite sign.
  return ageDays >= static_cast<int64_t>(forceTimeWeeks) * kDaysPerWeek;
}

std::u16string FormatTimeStamp(const platform::LocalDateTime& time) {
  // 60 admits a leap second, as the C library's calendar does.
  if (!InRange(time.year, 0, 9999) || !InRange(time.month, 1, 12) || !InRange(time.day, 1, 31) ||
      !InRange(time.hour, 0, 23) || !InRange(time.minute, 0, 59) || !InRange(time.second, 0, 60))
    return {};
  char stamp[20] = {};
  std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return std::u16string(stamp, stamp + 19);
}

}  // namespace orvel::reregist
