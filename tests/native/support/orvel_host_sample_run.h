// A run as orvel-host's report holds it, for the tests of its expectations and reports in both lanes.
#pragma once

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

}  // namespace orvel::sim
