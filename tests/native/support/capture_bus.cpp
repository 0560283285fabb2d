/*
 * Turns each log call into finished text and keeps it, with notifications in a list of their own.
 * The Log overloads all go through Fill and then Keep. One mutex guards both lists and the readers
 * return copies, so a test can look while another thread still logs.
 */
#include "tests/native/support/capture_bus.h"

namespace orvel::testing {
namespace {

// Fills the first "%s" with `text` and a following "%u" (or "%d") with `number`.
std::u16string Fill(const char16_t* format, const std::u16string* text, const int32_t* number) {
  // For example "%s: %u" with the text "crc" and the number 5 gives "crc: 5".
  std::u16string out;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (p[0] == u'%' && p[1] == u's' && text != nullptr) {
      out += *text;
      // Each argument is spent once. A second "%s", or a conversion whose argument was not passed,
      // is copied out as it stands.
      text = nullptr;
      ++p;
    } else if (p[0] == u'%' && (p[1] == u'u' || p[1] == u'd') && number != nullptr) {
      // The same bits read differently by conversion: -1 comes out as 4294967295 for "%u" and as
      // -1 for "%d".
      const std::string digits =
          p[1] == u'u' ? std::to_string(static_cast<uint32_t>(*number)) : std::to_string(*number);
      out.append(digits.begin(), digits.end());
      number = nullptr;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

void CaptureBus::Keep(SourceLine where, uint32_t level, std::u16string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({level, WindowsSourcePath(where.file), where.line, std::move(text)});
}

void CaptureBus::Log(SourceLine where, uint32_t level, const char16_t* format) {
  Keep(where, level, Fill(format, nullptr, nullptr));
}

void CaptureBus::Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) {
  Keep(where, level, Fill(format, &text, nullptr));
}

void CaptureBus::Log(SourceLine where,
                     uint32_t level,
                     const char16_t* format,
                     const std::u16string& text,
                     int32_t number) {
  Keep(where, level, Fill(format, &text, &number));
}

// The pointer is stored and never read through, so a test can compare it but has to know for
// itself whether its target still lives.
int32_t CaptureBus::Notify(int32_t a, int32_t b, void* c, int32_t d) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_.push_back({a, b, c, d});
  return notifyAnswer;
}

std::vector<LoggedLine> CaptureBus::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::u16string> CaptureBus::Texts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> texts;
  for (const auto& line : lines_)
    texts.push_back(line.text);
  return texts;
}

std::vector<Notification> CaptureBus::Notifications() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifications_;
}

size_t CaptureBus::CallCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size() + notifications_.size();
}

}  // namespace orvel::testing
