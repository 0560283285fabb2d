#include <json/json.h>

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

const char* EndKey(RunEnd end) {
  switch (end) {
    case RunEnd::kNotified:
      return "notified";
    case RunEnd::kQuiet:
      return "quiet";
    case RunEnd::kTimedOut:
      return "timed-out";
  }
  return "";
}

}  // namespace

void SetText(Json::Value& object, const std::string& key, const std::string& bytes) {
  if (FirstInvalidUtf8(bytes) == std::string::npos) {
    object[key] = bytes;
    return;
  }
  object[key] = RepairedUtf8(bytes);
  object[key + "_hex"] = HexBytes(bytes);
}

void AddEventsJson(Json::Value& object, const std::vector<BusEvent>& events, const OutputOptions& options) {
  Json::Value& log = object["log"] = Json::Value(Json::arrayValue);
  Json::Value& notifications = object["notifications"] = Json::Value(Json::arrayValue);
  for (const BusEvent& event : events) {
    Json::Value entry(Json::objectValue);
    if (!options.stable)
      entry["ms"] = event.elapsedMs;
    if (event.kind == BusEvent::Kind::kNotification) {
      Json::Value& values = entry["values"] = Json::Value(Json::arrayValue);
      for (const uint32_t v : event.values)
        values.append(v);
      entry["answer"] = event.answer;
      notifications.append(entry);
      continue;
    }
    entry["module"] = event.moduleId;
    entry["level"] = event.level;
    if (options.ShowsSources()) {
      SetText(entry, "file", event.file);
      entry["line"] = event.line;
    }
    entry["text"] = WideToUtf8(event.text.c_str());
    log.append(entry);
  }
}

Json::Value RenderRunJson(const RunReport& run, const Scenario& scenario, const OutputOptions& options) {
  Json::Value value(Json::objectValue);
  value["run"] = run.number;
  value["end"] = EndKey(run.end);
  if (!options.stable) {
    value["runMs"] = run.runMs;
    value["closeMs"] = run.closeMs;
  }
  AddEventsJson(value, run.events, options);
  Json::Value& server = value["server"] = ScriptedServerJson(scenario.server);
  server["answered"] = ServerAnswered(run, scenario);
  for (const ReceivedKind& kind : KnownReceivedKinds())
    if (kind.key != nullptr)
      value[kind.key] = Json::Value(Json::arrayValue);
  Json::Value& received = value["received"] = Json::Value(Json::arrayValue);
  for (const ReceivedFile& file : run.received) {
    const ReceivedKind* kind = KindOf(file);
    Json::Value entry(Json::objectValue);
    entry["library"] = file.library;
    entry["what"] = file.what;
    entry["number"] = file.number;
    entry["size"] = static_cast<Json::UInt>(file.bytes.size());
    entry["bytes"] = ShowBytes(file.bytes);
    if (kind != nullptr) {
      entry["text"] = DecodeReceived(file, kind);
      if (kind->encoding == Encoding::kUtf8 && options.pretty)
        entry["pretty"] = IndentXml(entry["text"].asString());
      if (kind->key != nullptr)
        value[kind->key].append(entry);
    }
    received.append(entry);
  }
  Json::Value& record = value["record"] = Json::Value(Json::objectValue);
  for (const auto& [key, text] : run.record)
    record[key] = StableRecordValue(key, text, options);
  Json::Value& expectations = value["expectations"] = Json::Value(Json::arrayValue);
  for (const ExpectationResult& result : run.expectations)
    expectations.append(ExpectationJson(result));
  return value;
}

Json::Value ScriptedServerJson(const Server& server) {
  Json::Value value(Json::objectValue);
  value["status"] = server.status;
  if (server.answer)
    SetText(value, "answer", *server.answer);
  else
    value["answer"] = Json::nullValue;
  return value;
}

Json::Value ExpectationJson(const ExpectationResult& result) {
  Json::Value value(Json::objectValue);
  value["run"] = result.run;
  value["key"] = result.key;
  SetText(value, "expected", result.expected);
  SetText(value, "actual", result.actual);
  value["held"] = result.held;
  value["line"] = result.line;
  if (result.difference) {
    Json::Value& difference = value["difference"] = Json::Value(Json::objectValue);
    difference["position"] = static_cast<Json::UInt>(result.difference->position);
    SetText(difference, "expected", result.difference->expected);
    SetText(difference, "actual", result.difference->actual);
  }
  return value;
}

}  // namespace orvel::sim
