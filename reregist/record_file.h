// The local registration record: an INI file in the agent's "vesk" folder that remembers, across cycles
// and restarts, under which policy checksum, for which user and when the machine's holder was last
// registered.
//
// Section "SYSTEM" holds the keys "crc" (the policy checksum), "usercode" (employee-number mode), "name"
// (domain-account mode) and "time" (the local time of the last registration, "YYYY-MM-DD hh:mm:ss").
// Nothing is cached: every operation works out the file's path afresh and goes to the file. A missing
// "vesk" folder or a file that cannot be written makes reads give empty text and writes fail; each failed
// write or clear writes a line of its own.
//
// Reading a value back gives exactly what was written: the profile functions trim blanks around a value,
// take one pair of quotation marks away and end it at a line break, so a value that starts or ends with a
// blank or a quotation mark is stored inside one pair of quotation marks, and a value holding a line break
// or a NUL is never written. Values stored plainly (all earlier records) read as they always did.
// Used by the re-registration cycle alone, on the worker thread; nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_bus.h"
#include "platform/platform.h"

namespace orvel::reregist {

// A value is read into 1024 units: longer values come back cut to their first 1023 characters.
constexpr uint32_t kRecordValueCapacity = 1024;

// The section that holds the record, and its keys.
constexpr char16_t kRecordSection[] = u"SYSTEM";
constexpr char16_t kCrcKey[] = u"crc";
constexpr char16_t kEmployeeNumberKey[] = u"usercode";
constexpr char16_t kAccountNameKey[] = u"name";
constexpr char16_t kTimeKey[] = u"time";

// How the holder is identified, and so under which key the record holds the identity: the employee number
// ("usercode") or the console user's domain account ("name").
enum class RegistMode { kEmployeeNumber, kDomainAccount };

// What the record holds of one mode's registration; empty texts for what is missing.
struct RecordedIdentity {
  std::u16string identity;
  std::u16string time;  // "time", the local time the identity was recorded at
};

class RecordFile {
 public:
  // Both must outlive the record; `bus` receives the policy check's lines and every failed clear or write.
  RecordFile(platform::Platform& platform, HostBus& bus) : platform_(platform), bus_(bus) {}

  // RecordPathIn(the agent folder); empty text when there is no agent folder
  // (AgentDirectory), and then no operation touches any file: reads give empty text, writes and clears
  // fail.
  [[nodiscard]] std::u16string Locate();
  // The value of `key` in "SYSTEM", at most 1023 characters; empty text when file, section or key is missing.
  [[nodiscard]] std::u16string ReadValue(const std::u16string& key);
  // Sets `key` in "SYSTEM", creating file and section when missing, so that ReadValue gives `value` back.
  // False, with the file as it was, for a value that IsRecordable refuses, and for a failed write, which
  // is logged.
  bool WriteValue(const std::u16string& key, const std::u16string& value);
  // Removes every section "SYSTEM" with all its keys (a hand edit or an older tool may have left two),
  // then reads the section names again to make sure. False, logged, when a removal failed or a section
  // remains.
  bool Clear();
  // The identity `mode` recorded and the record's "time", read in this order.
  [[nodiscard]] RecordedIdentity ReadIdentity(RegistMode mode);
  // Records a registration: the whole section "SYSTEM" in one write, holding "crc" = `policyCrc`,
  // `identity` under the key of `mode`, the other mode's identity as it stood, and "time" =
  // FormatRecordTime(). A run that dies between writes thus leaves either the record as it was or the new
  // holder with its own time stamp, never the one beside the other's. The write itself is not atomic: the
  // profile functions rewrite the file in place, so power lost inside it can leave the file empty or cut
  // short, a prefix of the new record. That still mixes no holders, and costs at most one registration:
  // where the cut took the checksum, the identity or the time stamp, the next run reads a changed policy or
  // holder and registers again (a stamp cut inside its date is kept, as any stamp that names no date).
  // Keys other than these do not survive it. False, with the file as it was, for an identity that
  // IsRecordable refuses, and for a failed write, which is logged.
  bool MarkRegistered(RegistMode mode, const std::u16string& identity, const std::u16string& policyCrc);

  // Brings the record in line with the policy. A stored checksum other than `policyCrc`, or none beside
  // a stored identity ("usercode" or "name"), is a policy change: logged, and the record cleared; a record
  // with neither is a first policy, logged. "crc" is then set to `policyCrc`, but only when no clear was
  // needed or the clear succeeded: false when it failed, and the record's identity then cannot be trusted
  // (the next run finds the change again).
  bool CheckPolicyCrc(const std::u16string& policyCrc);
  // Clears the record when the date of `storedTime` lies `forceTime` weeks or more in the past, in whole
  // days (WholeDaysBetween it and the local time now), after a line that names the time stamp and the
  // weeks. An empty `storedTime`, one whose date cannot be formed, or a local time that cannot be worked
  // out leaves the record as it is.
  void CheckRecordAge(const std::u16string& storedTime, const std::u16string& forceTime);

  // The current local time as the "time" key holds it; empty text when it cannot be worked out.
  [[nodiscard]] std::u16string FormatRecordTime();

 private:
  platform::Platform& platform_;
  HostBus& bus_;
};

// Whether the record can hold `value`: not when it holds a line break (CR or LF), which would end it and
// start keys or sections of its own in the file, or a NUL, which would cut it short.
[[nodiscard]] bool IsRecordable(const std::u16string& value);
// The text the profile functions are given for a recordable `value`: the value itself, or the value inside
// one pair of quotation marks when it starts or ends with a blank or a quotation mark.
[[nodiscard]] std::u16string StoredForm(const std::u16string& value);

// The arithmetic of the age check, apart from the file so that its edges can be shown on tables.

struct RecordDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Year, month and day read from characters 0-3, 5-6 and 8-9 of a stored time stamp by the whole-number
// rule; a piece that runs past the end is read as far as the text goes.
[[nodiscard]] RecordDate ReadRecordDate(const std::u16string& storedTime);
// False for a year below 1900, a month outside 1 to 12 or a day outside 1 to 31.
[[nodiscard]] bool IsFormableDate(const RecordDate& date);
// The days from 1970-01-01 to the date on the Gregorian calendar, negative before it; a day past the end
// of its month counts on into the next one.
[[nodiscard]] int64_t DaysFromCivil(int year, int month, int day);
// The age of a record dated `from` at the local time `to`: the time from local midnight of `from` to `to`,
// on the local calendar and clock (every day 24 hours, whatever daylight saving time did), as a signed
// count of whole days truncated toward zero. The same on every C runtime and for every date.
[[nodiscard]] int64_t WholeDaysBetween(const RecordDate& from, const platform::LocalDateTime& to);
// Whether a record `ageDays` old has outlived `forceTime` weeks (the number read from the policy's text).
[[nodiscard]] bool HasOutlived(int64_t ageDays, int32_t forceTimeWeeks);
// The time stamp form of a local time: "%Y-%m-%d %H:%M:%S"; empty text for a year outside 0 to 9999.
[[nodiscard]] std::u16string FormatTimeStamp(const platform::LocalDateTime& time);

}  // namespace orvel::reregist
