#include "tools/orvel_host/json.h"

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/wide_text.h"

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

std::string PathFileName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

// The "_hex" key exists just when the text had to be repaired, so its presence tells a reader that
// `key` is not the exact content.
void SetText(Json& object, const std::string& key, const std::string& bytes) {
  if (FirstInvalidUtf8(bytes) == std::string::npos) {
    object[key] = bytes;
    return;
  }
  object[key] = RepairedUtf8(bytes);
  object[key + "_hex"] = HexBytes(bytes);
}

// Splits one ordered event list into two arrays. Each keeps its own order, but the order between a
// log line and a notification can then be read from "ms" alone, which `stable` drops.
void AddEventsJson(Json& object, const std::vector<BusEvent>& events, const OutputOptions& options) {
  Json& log = object["log"] = Json::array();
  Json& notifications = object["notifications"] = Json::array();
  for (const BusEvent& event : events) {
    Json entry = Json::object();
    if (!options.stable)
      entry["ms"] = event.elapsedMs;
    if (event.kind == BusEvent::Kind::kNotification) {
      Json& values = entry["values"] = Json::array();
      for (const uint32_t v : event.values)
        values.push_back(v);
      entry["answer"] = event.answer;
      notifications.push_back(entry);
      continue;
    }
    entry["module"] = event.moduleId;
    entry["level"] = event.level;
    if (options.ShowsSources()) {
      SetText(entry, "file", event.file);
      entry["line"] = event.line;
    }
    entry["text"] = WideToUtf8(event.text.c_str());
    log.push_back(entry);
  }
}

Json RenderRunJson(const RunReport& run, const Scenario& scenario, const OutputOptions& options) {
  Json value = Json::object();
  value["run"] = run.number;
  value["end"] = EndKey(run.end);
  if (!options.stable) {
    value["runMs"] = run.runMs;
    value["closeMs"] = run.closeMs;
  }
  AddEventsJson(value, run.events, options);
  Json& server = value["server"] = ScriptedServerJson(scenario.server);
  server["answered"] = ServerAnswered(run, scenario);
  if (!scenario.server.own.path.empty())
    for (const ReceivedFile& file : run.received) {
      // The integrator's library: what it gave back to the last request, as the proxy recorded it.
      if (file.library == "kelmRegist" && file.what == "status")
        server["status"] = std::stoi(DecodeReceived(file, KindOf(file)));
      if (file.library == "kelmRegist" && file.what == "answer")
        SetText(server, "answer", file.bytes);
    }
  for (const ReceivedKind& kind : KnownReceivedKinds())
    if (kind.key != nullptr)
      value[kind.key] = Json::array();
  Json& received = value["received"] = Json::array();
  for (const ReceivedFile& file : run.received) {
    const ReceivedKind* kind = KindOf(file);
    const Json entry = ReceivedJson(file, options);
    if (kind != nullptr && kind->key != nullptr)
      value[kind->key].push_back(entry);
    received.push_back(entry);
  }
  Json& record = value["record"] = Json::object();
  for (const auto& [key, text] : run.record)
    record[key] = StableRecordValue(key, text, options);
  Json& expectations = value["expectations"] = Json::array();
  for (const ExpectationResult& result : run.expectations)
    expectations.push_back(ExpectationJson(result));
  return value;
}

Json ReceivedJson(const ReceivedFile& file, const OutputOptions& options) {
  const ReceivedKind* kind = KindOf(file);
  Json entry = Json::object();
  entry["library"] = file.library;
  entry["what"] = file.what;
  entry["number"] = file.number;
  entry["size"] = static_cast<unsigned>(file.bytes.size());
  entry["bytes"] = ShowBytes(file.bytes);
  if (kind != nullptr) {
    entry["text"] = DecodeReceived(file, kind);
    if (kind->encoding == Encoding::kUtf8 && options.pretty)
      entry["pretty"] = IndentXml(entry["text"].get<std::string>());
  }
  return entry;
}

std::string RenderReceivedLines(const std::vector<ReceivedFile>& files) {
  std::string out;
  for (const ReceivedFile& file : files)
    out += "  " + file.library + " " + file.what + " (" + std::to_string(file.bytes.size()) +
           " bytes): " + DecodeReceived(file, KindOf(file)) + "\n";
  return out;
}

Json ScriptedServerJson(const Server& server) {
  Json value = Json::object();
  if (!server.own.path.empty()) {
    // Nothing is scripted: a run fills in what the library gave back.
    value["library"] = PathFileName(server.own.path);
    value["status"] = Json();
    value["answer"] = Json();
    return value;
  }
  value["status"] = server.status;
  const std::optional<std::string> answer = server.FullAnswer();
  if (answer)
    SetText(value, "answer", *answer);
  else
    value["answer"] = Json();
  return value;
}

Json ExpectationJson(const ExpectationResult& result) {
  Json value = Json::object();
  value["run"] = result.run;
  value["key"] = result.key;
  SetText(value, "expected", result.expected);
  SetText(value, "actual", result.actual);
  value["held"] = result.held;
  value["line"] = result.line;
  // "difference" is left out altogether when no difference was recorded.
  if (result.difference) {
    Json& difference = value["difference"] = Json::object();
    difference["position"] = static_cast<unsigned>(result.difference->position);
    SetText(difference, "expected", result.difference->expected);
    SetText(difference, "actual", result.difference->actual);
  }
  return value;
}

}  // namespace orvel::sim
