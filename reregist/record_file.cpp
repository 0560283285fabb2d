#include "reregist/record_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/log_lines.h"
#include "reregist/agent_directory.h"
#include "reregist/agent_layout.h"
#include "reregist/failure_cause.h"
#include "text/text_rules.h"

namespace orvel::reregist {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPerWeek = 7;

// Characters [first, first + count) of `text`, as far as the text goes.
std::u16string Piece(const std::u16string& text, size_t first, size_t count) {
  return first < text.size() ? text.substr(first, count) : std::u16string();
}

const char16_t* IdentityKey(RegistMode mode) {
  return mode == RegistMode::kEmployeeNumber ? kEmployeeNumberKey : kAccountNameKey;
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

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// How many of `names` name the record's section; section names compare without regard to case.
size_t RecordSectionCount(const std::vector<std::u16string>& names) {
  const std::u16string section(kRecordSection);
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [&](const std::u16string& name) {
    return name.size() == section.size() &&
           std::equal(name.begin(), name.end(), section.begin(),
                      [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); });
  }));
}

}  // namespace

std::u16string RecordFile::Locate() {
  const std::u16string agentDirectory = AgentDirectory(platform_);
  return agentDirectory.empty() ? std::u16string() : RecordPathIn(agentDirectory);
}

std::u16string RecordFile::ReadValue(const std::u16string& key) {
  const std::u16string path = Locate();
  if (path.empty())
    return {};
  return platform_.ReadProfileString(path, kRecordSection, key, kRecordValueCapacity)
      .value_or(std::u16string());
}

bool RecordFile::WriteValue(const std::u16string& key, const std::u16string& value) {
  if (!IsRecordable(value))
    return false;
  const std::u16string path = Locate();
  if (path.empty()) {
    Log(bus_, ORVEL_HERE, log_lines::kRecordWriteFailed, path);
    return false;
  }
  const platform::Result<void> written =
      platform_.WriteProfileString(path, kRecordSection, key, StoredForm(value));
  if (written)
    return true;
  Log(bus_, ORVEL_HERE, log_lines::kRecordWriteFailed, path);
  LogFailureCause(bus_, ORVEL_HERE, platform_, written.failure());
  return false;
}

bool RecordFile::Clear() {
  const std::u16string path = Locate();
  // The profile functions remove the first section of the name and then read the next one, so each goes
  // in turn, and the names are read once more to be sure that none is left.
  bool cleared = !path.empty();
  // The failed call, when one failed (a section left over is no failed call).
  std::optional<platform::Failure> failure;
  if (cleared) {
    const platform::Result<std::vector<std::u16string>> before = platform_.ProfileSectionNames(path);
    const size_t count = before ? RecordSectionCount(*before) : 0;
    cleared = before.ok();
    if (!before)
      failure = before.failure();
    for (size_t i = 0; cleared && i < count; ++i) {
      const platform::Result<void> removed = platform_.RemoveProfileSection(path, kRecordSection);
      cleared = removed.ok();
      if (!removed)
        failure = removed.failure();
    }
  }
  if (cleared) {
    const platform::Result<std::vector<std::u16string>> after = platform_.ProfileSectionNames(path);
    cleared = after && RecordSectionCount(*after) == 0;
    if (!after)
      failure = after.failure();
  }
  if (!cleared) {
    Log(bus_, ORVEL_HERE, log_lines::kRecordClearFailed, path);
    if (failure)
      LogFailureCause(bus_, ORVEL_HERE, platform_, *failure);
  }
  return cleared;
}

bool RecordFile::CheckPolicyCrc(const std::u16string& policyCrc) {
  const std::u16string storedCrc = ReadValue(kCrcKey);
  // An identity without a checksum beside it stands under a policy the record cannot name (a hand edit,
  // a checksum lost): it counts as one under another policy.
  const bool changed = storedCrc.empty()
                           ? !ReadValue(kEmployeeNumberKey).empty() || !ReadValue(kAccountNameKey).empty()
                           : storedCrc != policyCrc;
  if (changed) {
    Log(bus_, ORVEL_HERE, log_lines::kPolicyChanged);
    // The checksum is not written over a record that still holds the earlier policy's identity: the next
    // run finds the change again and clears once more.
    if (!Clear())
      return false;
  } else if (storedCrc.empty()) {
    Log(bus_, ORVEL_HERE, log_lines::kFirstPolicy);
  }
  WriteValue(kCrcKey, policyCrc);
  return true;
}

RecordedIdentity RecordFile::ReadIdentity(RegistMode mode) {
  RecordedIdentity recorded;
  recorded.identity = ReadValue(IdentityKey(mode));
  recorded.time = ReadValue(kTimeKey);
  return recorded;
}

bool RecordFile::MarkRegistered(RegistMode mode,
                                const std::u16string& identity,
                                const std::u16string& policyCrc) {
  if (!IsRecordable(identity))
    return false;
  // Both identity keys may stand; the other mode's keeps its value.
  const std::u16string identityKey = IdentityKey(mode);
  const std::u16string other = ReadValue(IdentityKey(
      mode == RegistMode::kEmployeeNumber ? RegistMode::kDomainAccount : RegistMode::kEmployeeNumber));
  std::vector<platform::ProfileEntry> entries;
  if (IsRecordable(policyCrc))
    entries.push_back({kCrcKey, StoredForm(policyCrc)});
  for (const std::u16string& key : {std::u16string(kEmployeeNumberKey), std::u16string(kAccountNameKey)}) {
    if (key == identityKey)
      entries.push_back({key, StoredForm(identity)});
    else if (!other.empty())
      entries.push_back({key, StoredForm(other)});
  }
  entries.push_back({kTimeKey, FormatRecordTime()});
  const std::u16string path = Locate();
  if (path.empty()) {
    Log(bus_, ORVEL_HERE, log_lines::kRecordWriteFailed, path);
    return false;
  }
  const platform::Result<void> written = platform_.WriteProfileSection(path, kRecordSection, entries);
  if (written)
    return true;
  Log(bus_, ORVEL_HERE, log_lines::kRecordWriteFailed, path);
  LogFailureCause(bus_, ORVEL_HERE, platform_, written.failure());
  return false;
}

void RecordFile::CheckRecordAge(const std::u16string& storedTime, const std::u16string& forceTime) {
  if (storedTime.empty())
    return;
  // A hand-edited or cut stamp names no date: such a record is kept rather than guessed at.
  const RecordDate date = ReadRecordDate(storedTime);
  if (!IsFormableDate(date))
    return;
  // The age comes from the two dates alone, not from the C library's moment of the stored one: msvcrt's
  // _mktime64 has none before 1970-01-01 00:00 UTC, which would keep such a record for ever.
  const platform::Result<platform::LocalDateTime> now = platform_.ToLocalTime(platform_.Now());
  if (!now)
    return;
  const int64_t ageDays = WholeDaysBetween(date, *now);
  const int32_t forceTimeWeeks = text::ReadWholeNumber(forceTime);
  if (HasOutlived(ageDays, forceTimeWeeks)) {
    Log(bus_, ORVEL_HERE, log_lines::kRecordExpired, storedTime, forceTimeWeeks);
    Clear();  // a failure is logged; the next run finds the record as old and tries again
  }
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

int64_t DaysFromCivil(int year, int month, int day) {
  // Years counted from March, so that the leap day ends a year; then whole 400-year eras of 146097 days.
  const int64_t marchYear = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (marchYear >= 0 ? marchYear : marchYear - 399) / 400;
  const int64_t yearOfEra = marchYear - era * 400;                                          // 0 to 399
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // from 1 March
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;  // 719468: the days from 0000-03-01 to 1970-01-01
}

int64_t WholeDaysBetween(const RecordDate& from, const platform::LocalDateTime& to) {
  // A leap second (60) still belongs to its day.
  const int64_t timeOfDay =
      std::min<int64_t>(to.hour * 3600 + to.minute * 60 + to.second, kSecondsPerDay - 1);
  const int64_t seconds =
      (DaysFromCivil(to.year, to.month, to.day) - DaysFromCivil(from.year, from.month, from.day)) *
          kSecondsPerDay +
      timeOfDay;
  return seconds / kSecondsPerDay;  // C++ division truncates toward zero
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
