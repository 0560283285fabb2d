// The stored time stamp and the policy's force time, as arbitrary text, through the record's age check,
// against a clock anywhere from 1900 to 3000 in a zone with daylight saving time.
//
// The check may only ever remove the whole "SYSTEM" section or leave the file as it was, never for an
// empty stamp or one that names no calendar date, and it must be monotonic in the limit: a record that
// expires under a force time of W weeks also expires under W - 1, and one that survives W survives W + 1.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "reregist/record_file.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/fake_platform.h"
#include "text/text_rules.h"

namespace {

using namespace orvel;

const std::u16string kRecord = testing::kAgentRecordPath;
constexpr int64_t kYear1900 = -2208988800;
constexpr int64_t kYear3000 = 32503680000;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "record_age_fuzzer: %s\n", what);
    std::abort();
  }
}

// Each byte one UTF-16 unit, so that seeds stay readable and every unit below 0x100 is reachable.
std::u16string Widen(const std::string& bytes) {
  std::u16string text;
  for (const char c : bytes)
    text.push_back(static_cast<unsigned char>(c));
  return text;
}

std::u16string NumberText(int64_t n) {
  return Widen(std::to_string(n));
}

// Runs the check on a full record; true when it cleared the record (after its one expiry line), aborting
// when it did anything else.
bool Expires(int64_t now, const std::u16string& storedTime, const std::u16string& forceTime) {
  testing::FakePlatform platform;
  platform.fixedNow = now;
  platform.WriteProfileString(kRecord, u"SYSTEM", u"crc", u"C1");
  platform.WriteProfileString(kRecord, u"SYSTEM", u"usercode", u"E1001");
  platform.WriteProfileString(kRecord, u"SYSTEM", u"time", storedTime);
  const testing::FakePlatform::ProfileFile before = platform.profiles[kRecord];

  testing::CaptureBus bus;
  reregist::RecordFile record(platform, bus);
  record.CheckRecordAge(storedTime, forceTime);

  const testing::FakePlatform::ProfileFile& after = platform.profiles[kRecord];
  if (after == before) {
    Require(bus.CallCount() == 0, "the age check wrote to the bus and kept the record");
    return false;
  }
  Require(after.empty(), "the age check changed the record other than by clearing it");
  const std::vector<std::u16string> lines = bus.Texts();
  Require(
      lines.size() == 1 &&
          lines[0].rfind(u"域信息重新注册策略-本地记录已过期-time-" + storedTime + u"-forcetime-", 0) == 0,
      "a clear without its one expiry line naming the time stamp");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Central European rules: local midnights an hour away from UTC, and days of 23 and 25 hours.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int64_t now = input.ConsumeIntegralInRange<int64_t>(kYear1900, kYear3000);
  const std::u16string forceTime = Widen(input.ConsumeRandomLengthString(32));
  const std::u16string storedTime = Widen(input.ConsumeRemainingBytesAsString());

  const bool expired = Expires(now, storedTime, forceTime);
  if (storedTime.empty() || !reregist::IsFormableDate(reregist::ReadRecordDate(storedTime))) {
    Require(!expired, "a record without a calendar date expired");
    return 0;
  }

  const int64_t weeks = text::ReadWholeNumber(forceTime);
  if (expired && weeks > std::numeric_limits<int32_t>::min())
    Require(Expires(now, storedTime, NumberText(weeks - 1)), "expired under W weeks but not under W - 1");
  if (!expired && weeks < std::numeric_limits<int32_t>::max())
    Require(!Expires(now, storedTime, NumberText(weeks + 1)), "kept under W weeks but expired under W + 1");
  return 0;
}
