// A run as orvel-host's report holds it, and safe readings of its JSON, for the tests of its expectations
// and reports in both lanes.
#pragma once

#include <string>

#include "tools/orvel_host/json.h"
#include "tools/orvel_host/report.h"

namespace orvel::sim {

// Two log lines with a notification between them, the request and document, a record.
inline RunReport SampleRun() {
  RunReport run;
  run.number = 2;
  BusEvent first;
  first.text = u"域信息重新注册策略-重新注册成功";
  BusEvent notification;
  notification.kind = BusEvent::Kind::kNotification;
  BusEvent second;
  second.text = u"域信息重新注册策略-通知框架成功";
  run.events = {first, notification, second};
  run.received = {{"kelmRegist", "request", 1, "{\"workId\":\"E1\"}\n"},
                  {"kelmRegist", "reginfo", 1, "<RegInfo/>"},
                  {"NAXGetUserDll", "call", 1, ""}};
  run.record = {{"crc", "5F3A9C21"}, {"usercode", ""}};
  return run;
}

// Readings of orvel-host's JSON that give "" or 0 for a member of another kind or a missing one, so that a
// wrong document fails the comparison instead of the test program.
inline std::string AsString(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}
inline unsigned AsUInt(const Json& value) {
  return value.is_number_unsigned() ? value.get<unsigned>() : 0;
}
inline int AsInt(const Json& value) {
  return value.is_number_integer() ? value.get<int>() : 0;
}
inline bool AsBool(const Json& value) {
  return value.is_boolean() && value.get<bool>();
}

}  // namespace orvel::sim
