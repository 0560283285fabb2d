#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

std::string Hex(uint32_t value) {
  // The longest result, "0xFFFFFFFF", needs 11 characters with its terminator.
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
  // The `<=` lets an empty text still give one indented line, and "a\n" gives two, the second
  // blank. At the last line `end` is the text's size, so `start` moves past it and the loop ends.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out += "  " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
}

// A text that may hold any bytes, as it is when it is UTF-8, else shown byte by byte.
std::string Readable(const std::string& bytes) {
  return FirstInvalidUtf8(bytes) == std::string::npos ? bytes : ShowBytes(bytes);
}

// The time of the first notification; later ones are ignored.
std::optional<uint32_t> NotifiedAfter(const RunReport& run) {
  for (const BusEvent& event : run.events)
    if (event.kind == BusEvent::Kind::kNotification)
      return event.elapsedMs;
  return std::nullopt;
}

// A notified run reads "worker: the host was notified after 120 ms; the run ended after 900 ms;
// close took 5 ms". If the wait ended another way and a notification is still among the events,
// its time is added at the end. `stable` stops after the name of the end, as all the rest is
// durations.
std::string WorkerLine(const RunReport& run, const OutputOptions& options) {
  std::string line = "worker: " + std::string(EndName(run.end));
  if (options.stable)
    return line + "\n";
  const std::optional<uint32_t> notified = NotifiedAfter(run);
  if (run.end == RunEnd::kNotified && notified)
    line += " after " + std::to_string(*notified) + " ms; the run ended";
  line += " after " + std::to_string(run.runMs) + " ms; close took " + std::to_string(run.closeMs) + " ms";
  if (run.end != RunEnd::kNotified && notified)
    line += "; the notification came later, after " + std::to_string(*notified) + " ms";
  return line + "\n";
}

// An answer up to this many bytes is shown whole, a longer one by its first kShownAnswerBytes.
constexpr size_t kWholeAnswerBytes = 4096;
constexpr size_t kShownAnswerBytes = 200;

// The last file of `what` the registration library received in the run; null for none.
const ReceivedFile* LastReceived(const RunReport& run, const char* what) {
  const ReceivedFile* last = nullptr;
  for (const ReceivedFile& file : run.received)
    if (file.library == "kelmRegist" && file.what == what)
      last = &file;
  return last;
}

void RenderServerAnswer(std::string& out, const RunReport& run, const Scenario& scenario) {
  const Server& server = scenario.server;
  if (!server.own.path.empty()) {
    // The integrator's library: what it gave back, as the proxy recorded it.
    const ReceivedFile* status = LastReceived(run, "status");
    const ReceivedFile* answer = LastReceived(run, "answer");
    if (status == nullptr) {
      out += "the library had not answered when the run ended\n";
      return;
    }
    out += "the library's answer (status " + DecodeReceived(*status, KindOf(*status)) + "):\n";
    Indented(out, answer != nullptr ? Readable(answer->bytes) : "(no answer text)");
    return;
  }
  if (!ServerAnswered(run, scenario)) {
    out += "the server had not answered when the run ended (scripted delay " +
           std::to_string(server.delayMs) + " ms, status " + std::to_string(server.status) + ")\n";
    return;
  }
  const std::optional<std::string> answer = server.FullAnswer();
  if (answer && answer->size() > kWholeAnswerBytes) {
    // A person reads its beginning and its size; the JSON has it whole.
    out += "the server's answer (status " + std::to_string(server.status) + ", " +
           std::to_string(answer->size()) + " bytes, its beginning):\n";
    size_t shown = kShownAnswerBytes;
    while (shown > 0 && (static_cast<unsigned char>((*answer)[shown]) & 0xC0) == 0x80)
      --shown;  // not inside a character
    Indented(out, Readable(answer->substr(0, shown)) + "…");
    return;
  }
  out += "the server's answer (status " + std::to_string(server.status) + "):\n";
  Indented(out, answer ? Readable(*answer) : "(no answer text)");
}

// A value up to this many characters is shown whole beside a difference; a longer one only around it.
constexpr size_t kWholeValueCharacters = 60;

size_t Characters(const std::string& text) {
  size_t count = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): "é" is C3 A9, of
  // which C3 counts and A9 does not, giving 1.
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void RenderExpectations(std::string& out, const RunReport& run) {
  if (run.expectations.empty())
    return;
  out += "expectations:\n";
  for (const ExpectationResult& result : run.expectations) {
    // The values of these two keys are counts and are printed without quotes.
    const bool count = result.key == "notifications" || result.key == "requests";
    // A request's sides are its bytes in the escapes of the scenario's quoted values already.
    const bool escaped = result.key == "request";
    auto shown = [&](const std::string& text, bool isActual) {
      // An absent record value is printed bare, to set it apart from quoted text. This applies to
      // the actual side; an expected "absent" keeps its quotes.
      if (count || (isActual && result.actual == kAbsentValue && result.key.rfind("record.", 0) == 0))
        return text;
      return "\"" + (escaped ? text : ShowText(text)) + "\"";
    };
    out += std::string(result.held ? "  held    " : "  FAILED  ") + result.key + " (line " +
           std::to_string(result.line) + "): ";
    const std::optional<TextDifference>& difference = result.difference;
    // The longer side decides. At 60 characters both values are printed whole with the position
    // after them; at 61 just the excerpts around the difference are.
    if (difference &&
        std::max(Characters(result.expected), Characters(result.actual)) > kWholeValueCharacters)
      out += "differs from character " + std::to_string(difference->position) + ": expected " +
             shown(difference->expected, false) + ", actual " + shown(difference->actual, true) + "\n";
    else
      out += "expected " + shown(result.expected, false) + ", actual " + shown(result.actual, true) +
             (difference ? " (differs from character " + std::to_string(difference->position) + ")" : "") +
             "\n";
  }
}

}  // namespace

std::string EventsHeading(const OutputOptions& options) {
  return options.ShowsSources() ? "log (level, source, line):\n" : "log (level, line):\n";
}

std::string RenderEventsText(const std::vector<BusEvent>& events, const OutputOptions& options) {
  std::string out;
  // The widest "file:line" among the log events sets the column: "a.cpp:7" takes 7 characters and
  // "main.cpp:120" takes 12, so the first is padded with 5 spaces.
  size_t sourceWidth = 0;
  for (const BusEvent& event : events)
    if (event.kind == BusEvent::Kind::kLog)
      sourceWidth = std::max(sourceWidth, event.file.size() + 1 + std::to_string(event.line).size());
  for (const BusEvent& event : events) {
    if (event.kind == BusEvent::Kind::kNotification) {
      out += "  -- notification (" + std::to_string(event.values[0]) + ", " +
             std::to_string(event.values[1]) + ", " + Hex(event.values[2]) + ", " +
             std::to_string(event.values[3]) + "), the host answered " + std::to_string(event.answer) + "\n";
      continue;
    }
    std::string source;
    if (options.ShowsSources()) {
      source = Readable(event.file) + ":" + std::to_string(event.line);
      // Readable may return more characters than the file name has bytes, and a plain resize to
      // sourceWidth would cut such a source off; the max prevents that.
      source.resize(std::max(source.size(), sourceWidth), ' ');
      source += "  ";
    }
    out += "  " + Hex(event.level) + "  " + source + WideToUtf8(event.text.c_str()) + "\n";
  }
  return out;
}

std::string RenderRunText(const RunReport& run, const Scenario& scenario, const OutputOptions& options) {
  std::string out;
  out += "\n== run " + std::to_string(run.number) + " of " + std::to_string(scenario.host.runs) +
         ": a new policy object gets open, execute and close\n";
  out += EventsHeading(options) + RenderEventsText(run.events, options);
  for (const ReceivedKind& kind : KnownReceivedKinds()) {
    if (kind.title == nullptr || *kind.title == '\0')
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
      if (std::string(kind.what) == "request")
        RenderServerAnswer(out, run, scenario);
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
    out += "  " + key + "=" + StableRecordValue(key, value, options) + "\n";
  out += WorkerLine(run, options);
  RenderExpectations(out, run);
  return out;
}

bool ServerAnswered(const RunReport& run, const Scenario& scenario) {
  // The double records each return only when it has a delay to wait out; the proxy records every one.
  return (scenario.server.delayMs == 0 && scenario.server.own.path.empty()) || !run.requestPending;
}

std::string StableRecordValue(const std::string& key,
                              const std::string& value,
                              const OutputOptions& options) {
  if (!options.stable || key != "time")
    return value;
  // 'd' stands for any digit and the other characters for themselves. The form alone is checked,
  // so "9999-99-99 99:99:99" is replaced too, while a value of another length is returned as it
  // is.
  const char form[] = "dddd-dd-dd dd:dd:dd";
  if (value.size() != sizeof form - 1)
    return value;
  for (size_t i = 0; i < value.size(); ++i)
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(value[i])) : value[i] != form[i])
      return value;
  return "<time stamp>";
}

// Scans for '<' and '>' without parsing, so a '>' inside an attribute value ends the tag early.
// "<a><b>x</b></a>" becomes four lines: "<a>", "  <b>x", "  </b>" and "</a>".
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
    // "<b/>" and "<?xml ...?>" open no level. The size test covers a lone '<' at the end of the
    // document.
    const bool single = tag.size() >= 2 && (tag[tag.size() - 2] == '/' || tag[1] == '?');
    // Done before the indent is computed, so a closing tag lines up with its opening tag.
    if (closing)
      --depth;
    if (!out.empty())
      out += "\n";
    // Surplus closing tags can make `depth` negative; without the max it would turn into a huge
    // string length.
    out += std::string(std::max(depth, 0) * 2, ' ') + tag;
    if (!closing && !single)
      ++depth;
    // An unclosed tag has already been written to the end of the document. Going on would wrap
    // npos + 1 to 0 and start over from the beginning without end.
    if (close == std::string::npos)
      break;
    position = close + 1;
  }
  return out;
}

}  // namespace orvel::sim
