#include <json/json.h>

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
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

Json::Value RunValue(const RunReport& run, const OutputOptions& options) {
  Json::Value value(Json::objectValue);
  value["run"] = run.number;
  value["end"] = EndKey(run.end);
  value["runMs"] = run.runMs;
  value["closeMs"] = run.closeMs;
  Json::Value& log = value["log"] = Json::Value(Json::arrayValue);
  Json::Value& notifications = value["notifications"] = Json::Value(Json::arrayValue);
  for (const BusEvent& event : run.events) {
    Json::Value entry(Json::objectValue);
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
    entry["file"] = event.file;
    entry["line"] = event.line;
    entry["text"] = WideToUtf8(event.text.c_str());
    log.append(entry);
  }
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
    record[key] = text;
  return value;
}

}  // namespace

std::string RenderJson(const SessionReport& report, const OutputOptions& options) {
  Json::Value root(Json::objectValue);
  root["scenario"] = report.scenarioFile;
  root["plugin"] = report.plugin;
  root["layout"] = report.layout;
  root["systemCodePage"] = report.systemCodePage;
  Json::Value& server = root["server"] = Json::Value(Json::objectValue);
  server["status"] = report.scenario->server.status;
  server["answer"] = report.scenario->server.answer ? Json::Value(*report.scenario->server.answer)
                                                    : Json::Value(Json::nullValue);
  Json::Value& runs = root["runs"] = Json::Value(Json::arrayValue);
  for (const RunReport& run : report.runs)
    runs.append(RunValue(run, options));
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

}  // namespace orvel::host
