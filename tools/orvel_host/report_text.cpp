#include <cstdio>

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

const char* EndName(RunEnd end) {
  switch (end) {
    case RunEnd::kNotified:
      return "the host was notified";
    case RunEnd::kQuiet:
      return "the log went quiet (no notification)";
    case RunEnd::kTimedOut:
      return "the wait timed out";
  }
  return "";
}

void Indented(std::string& out, const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out += "  " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
}

void RenderRun(std::string& out,
               const RunReport& run,
               const SessionReport& session,
               const OutputOptions& options) {
  out += "\n== run " + std::to_string(run.number) + " of " + std::to_string(session.runs.size()) +
         ": a new policy object gets open, execute and close\n";
  out += "log (level, source, line):\n";
  size_t sourceWidth = 0;
  for (const BusEvent& event : run.events)
    if (event.kind == BusEvent::Kind::kLog)
      sourceWidth = std::max(sourceWidth, event.file.size() + 1 + std::to_string(event.line).size());
  for (const BusEvent& event : run.events) {
    if (event.kind == BusEvent::Kind::kNotification) {
      out += "  -- notification (" + std::to_string(event.values[0]) + ", " +
             std::to_string(event.values[1]) + ", " + Hex(event.values[2]) + ", " +
             std::to_string(event.values[3]) + "), the host answered " + std::to_string(event.answer) + "\n";
      continue;
    }
    std::string source = event.file + ":" + std::to_string(event.line);
    source.resize(std::max(source.size(), sourceWidth), ' ');
    out += "  " + Hex(event.level) + "  " + source + "  " + WideToUtf8(event.text.c_str()) + "\n";
  }
  for (const ReceivedKind& kind : KnownReceivedKinds()) {
    if (kind.title == nullptr)
      continue;
    for (const ReceivedFile& file : run.received) {
      if (KindOf(file) != &kind)
        continue;
      out += std::string(kind.title) + " (" + std::to_string(file.bytes.size()) + " bytes):\n";
      const std::string decoded = DecodeReceived(file, &kind);
      if (kind.encoding == Encoding::kUtf8) {
        Indented(out, options.pretty ? IndentXml(decoded) : decoded);
      } else {
        Indented(out, ShowBytes(file.bytes));
        if (decoded != file.bytes)
          Indented(out, "as text: " + decoded);
      }
      if (std::string(kind.what) == "request") {
        const Server& server = session.scenario->server;
        out += "the server's answer (status " + std::to_string(server.status) + "):\n";
        Indented(out, server.answer ? *server.answer : "(no answer text)");
      }
    }
  }
  std::string library;
  for (const ReceivedFile& file : run.received) {
    const ReceivedKind* kind = KindOf(file);
    if (kind != nullptr && kind->title != nullptr)
      continue;
    out += file.library != library
               ? std::string(library.empty() ? "" : "\n") + file.library + " also received: "
               : ", ";
    library = file.library;
    const std::string decoded = DecodeReceived(file, kind);
    const bool text = kind != nullptr && kind->encoding == Encoding::kSystem;
    out += file.what + "=" + (text ? "\"" + decoded + "\"" : decoded);
  }
  if (!library.empty())
    out += "\n";
  out += "record vesk\\orvel.ini [SYSTEM] after the run:\n";
  if (run.record.empty())
    out += "  (empty)\n";
  for (const auto& [key, value] : run.record)
    out += "  " + key + "=" + value + "\n";
  out += "worker: " + std::string(EndName(run.end)) + " after " + std::to_string(run.runMs) +
         " ms; close took " + std::to_string(run.closeMs) + " ms\n";
}

}  // namespace

std::string RenderText(const SessionReport& report, const OutputOptions& options) {
  std::string out;
  out += "scenario:     " + report.scenarioFile + "\n";
  out += "plug-in:      " + report.plugin + "\n";
  out += "agent folder: " + report.layout + " (system code page " + std::to_string(report.systemCodePage) +
         ")\n";
  for (const RunReport& run : report.runs)
    RenderRun(out, run, report, options);
  return out;
}

std::string ShowBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

std::string IndentXml(const std::string& document) {
  std::string out;
  int depth = 0;
  size_t position = 0;
  while (position < document.size()) {
    const size_t open = document.find('<', position);
    if (open != position) {
      // Text between elements stays on the line of the element it belongs to.
      out += document.substr(position, open == std::string::npos ? std::string::npos : open - position);
      if (open == std::string::npos)
        break;
    }
    const size_t close = document.find('>', open);
    const std::string tag =
        document.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    const bool closing = tag.compare(0, 2, "</") == 0;
    const bool single = tag.size() >= 2 && (tag[tag.size() - 2] == '/' || tag[1] == '?');
    if (closing)
      --depth;
    if (!out.empty())
      out += "\n";
    out += std::string(std::max(depth, 0) * 2, ' ') + tag;
    if (!closing && !single)
      ++depth;
    if (close == std::string::npos)
      break;
    position = close + 1;
  }
  return out;
}

}  // namespace orvel::host
