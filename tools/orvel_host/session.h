// Drives a scenario inside a prepared layout (layout.h), from the layout's own copy of orvel-host: loads
// the plug-in as the agent does (CreateFunPlugin, the bus handover through the 0xFF000001 object), then
// for each run makes a fresh policy object (0x201C5), sends it open and execute, waits for its worker's
// first cycle, sends close and releases it, and collects what the run produced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/orvel_host/call_watchdog.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

struct SessionSettings {
  bool keepRecord = false;  // a record already in the layout stays as it is, [record] notwithstanding
};

// Drives every run, each call into the plug-in under `watchdog`, and hands each run to `finished` as
// soon as it is over. On a failure that stops the session (the plug-in cannot be loaded or gives no
// objects) fills `error` and returns false.
bool RunSession(const Scenario& scenario,
                const LayoutPaths& layout,
                const SessionSettings& settings,
                CallWatchdog& watchdog,
                const std::function<void(RunReport&&)>& finished,
                std::string& error);

// Every file the doubles (or the recording proxy) wrote into the layout's "received" folders so far.
std::vector<ReceivedFile> AllReceived(const LayoutPaths& layout);

// The text of a pre-set record value: "now" is the local time in the record's time stamp form.
std::wstring RecordValue(const std::string& key, const std::string& value);

}  // namespace orvel::sim
