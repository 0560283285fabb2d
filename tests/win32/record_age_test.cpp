// The record's age check on Windows' own C runtime, whose _mktime64 has no moment before 1970-01-01
// 00:00 UTC. CTest runs this program with TZ=CST-8 (UTC+8 all year), so local midnight of 1970-01-01
// lies before that moment too. The clock comes through the platform; the record lies in the "vesk" folder
// beside this program, which the build lays out like an agent installation.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/forwarding_platform.h"
#include "reregist/record_file.h"
#include "tests/native/support/capture_bus.h"

namespace orvel::reregist {
namespace {

// The system's platform with its clock set by the test (the wineserver's clock cannot be moved).
class SetClock final : public platform::ForwardingPlatform {
 public:
  SetClock() : ForwardingPlatform(platform::SystemPlatform()) {}
  int64_t Now() override { return now; }
  int64_t now = 0;
};

// 2027-01-02 09:00 UTC+8.
constexpr int64_t kCheckedAt = 1798851600;

TEST(RecordAgeOnWindows, DatesBefore1970AndItsFirstLocalDayCountLikeAnyOther) {
  ASSERT_EQ(std::string(std::getenv("TZ") ? std::getenv("TZ") : ""), "CST-8") << "CTest sets the zone";
  SetClock platform;
  platform.now = kCheckedAt;
  const platform::Result<platform::LocalDateTime> now = platform.ToLocalTime(kCheckedAt);
  ASSERT_TRUE(now.ok());
  ASSERT_EQ(FormatTimeStamp(*now), u"2027-01-02 09:00:00") << "the C runtime follows TZ";
  const struct {
    const char* what;
    std::u16string stored;
    std::u16string forceTime;
    bool cleared;
  } cases[] = {
      {"1969, a year's weeks", u"1969-07-20 20:17:40", u"52", true},
      {"local midnight of 1970-01-01, before the first UTC moment", u"1970-01-01 00:00:00", u"52", true},
      {"1970-01-01, a limit beyond today", u"1970-01-01 00:00:00", u"99999", false},
      {"the day before the check, a week's limit", u"2027-01-01 23:59:59", u"1", false},
      {"a week before the check", u"2026-12-26 00:00:00", u"1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    ASSERT_TRUE(record.Clear());
    ASSERT_TRUE(record.WriteValue(kCrcKey, u"A1"));
    ASSERT_TRUE(record.WriteValue(kTimeKey, c.stored));
    record.CheckRecordAge(c.stored, c.forceTime);
    EXPECT_EQ(record.ReadValue(kCrcKey).empty(), c.cleared);
    EXPECT_EQ(bus.Texts().size(), c.cleared ? 1u : 0u) << "the expiry line, and nothing else";
  }
}

}  // namespace
}  // namespace orvel::reregist
