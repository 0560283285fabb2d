/*
 * Splits scenario text into sections and entries and stops at the first line it cannot read.
 * ReadIniText takes each line through the encoding check, trimming, and then the section or the
 * entry branch; ReadValue and Unquote read the value part. The current section name carries over
 * from line to line, so an entry depends on the section line above it. Mistakes come back as a
 * FileError, which Describe turns into text.
 */
#include "tools/orvel_host/ini_text.h"

#include <algorithm>
#include <cstdio>

#include "tools/orvel_host/utf8_text.h"

namespace orvel::sim {
namespace {

// Gives -1 for anything else, which Unquote uses to refuse an escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Where a comment starts in an unquoted part of a line: at a ';' or '#' that follows a blank (a value such
// as a JSON answer may hold either character elsewhere); npos when there is none.
size_t CommentStart(const std::string& text) {
  for (size_t i = 1; i < text.size(); ++i)
    if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t'))
      return i;
  return std::string::npos;
}

// Reads the quoted value that opens `text` (text[0] is the quotation mark) into `out`, resolving the
// escapes; `end` is the position after the closing mark. False with `problem` for an unknown or cut
// escape or a missing closing mark.
bool Unquote(const std::string& text, std::string& out, size_t& end, std::string& problem) {
  out.clear();
  // Starts after the opening mark. A backslash as the last character leaves the loop and is
  // reported as a missing closing mark.
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= text.size())
      break;
    const char escape = text[++i];
    switch (escape) {
      case '\\':
      case '"':
        out += escape;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // The low digit is read only when the high one is valid, so `low` alone tells whether both
        // are there.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 && i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (low < 0) {
          problem = "\\x needs two hexadecimal digits";
          return false;
        }
        // \xD5 gives 13 * 16 + 5 = 213; the loop's own step then moves past the second digit.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        problem =
            "unknown escape \\" + ShowBytes(std::string(1, escape)) + " (known: \\\\ \\\" \\n \\r \\t \\xHH)";
        return false;
    }
  }
  problem = "unterminated quotation mark: the value has no closing '\"' on its line";
  return false;
}

// The value part of an entry line, blanks and any comment removed, escapes resolved.
bool ReadValue(const std::string& text, std::string& value, std::string& problem) {
  if (text.empty() || text[0] != '"') {
    // Without a comment CommentStart gives npos, and substr takes the whole text.
    value = Trim(text.substr(0, CommentStart(text)));
    return true;
  }
  size_t end = 0;
  if (!Unquote(text, value, end, problem))
    return false;
  const std::string rest = Trim(text.substr(end));
  if (!rest.empty() && rest[0] != ';' && rest[0] != '#') {
    problem = "text after the closing quotation mark: " + ShowBytes(rest);
    return false;
  }
  return true;
}

// What is wrong with the encoding of a raw line, or empty text when it is UTF-8 text.
std::string EncodingProblem(const std::string& line) {
  const size_t zero = line.find('\0');
  const size_t invalid = FirstInvalidUtf8(line);
  if (zero == std::string::npos && invalid == std::string::npos)
    return {};
  // npos is the largest size_t, so the smaller position is the one that exists, or the earlier of
  // two.
  const size_t at = std::min(zero, invalid);
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(line[at]));
  return std::string("not UTF-8 text: byte ") + byte + " at column " + std::to_string(at + 1) +
         (zero == at ? " (a binary file?)" : "") + "; scenario files are UTF-8";
}

}  // namespace

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string FileError::Describe() const {
  std::string out = file;
  if (line > 0)
    out += ":" + std::to_string(line);
  out += ": ";
  if (!section.empty())
    out += "[" + section + "] ";
  if (!key.empty())
    out += key + ": ";
  return out + message;
}

std::optional<IniText> ReadIniText(const std::string& text, const std::string& fileName, FileError& error) {
  IniText ini;
  // UTF-16 is recognised before the line loop, which would otherwise report only a bad byte.
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    error = FileError{fileName,
                      1,
                      {},
                      {},
                      "not UTF-8 text: the file is UTF-16 (byte-order mark " + ShowBytes(text.substr(0, 2)) +
                          "); save it as UTF-8"};
    return std::nullopt;
  }
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string section;
  // `start` moves one past each line end, so "[a]\n" is read as that line and an empty last one,
  // which is skipped; empty text gives no entries and no error.
  for (int lineNumber = 1; start <= text.size(); ++lineNumber) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    auto fail = [&](std::string key, std::string message) {
      error = FileError{fileName, lineNumber, section, std::move(key), std::move(message)};
      return std::nullopt;
    };
    // Checked on the raw line, before trimming, so that the column counts leading blanks too.
    const std::string encoding = EncodingProblem(line);
    if (!encoding.empty())
      return fail({}, encoding);
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#')
      continue;
    if (line[0] == '[') {
      line = Trim(line.substr(0, CommentStart(line)));
      // The line starts with '[', so it cannot be empty here; a lone "[" fails this test and "[]"
      // the one for a name.
      if (line.back() != ']')
        return fail({}, "a section line must end with ']': " + line);
      section = Trim(line.substr(1, line.size() - 2));
      if (section.empty())
        return fail({}, "a section needs a name");
      // A repeated section or key is kept as another item; nothing here merges or refuses it.
      ini.sections.push_back({section, lineNumber});
      continue;
    }
    // The first '=' divides the line, so `a = b=c` has the value `b=c`.
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      return fail({}, "expected 'key = value' or '[section]', found: " + line);
    const std::string key = Trim(line.substr(0, equals));
    if (key.empty())
      return fail({}, "a line starts with '=' and names no key");
    if (section.empty())
      return fail(key, "an entry before the first [section]");
    std::string value;
    std::string problem;
    if (!ReadValue(Trim(line.substr(equals + 1)), value, problem))
      return fail(key, problem);
    ini.entries.push_back({section, key, value, lineNumber});
  }
  return ini;
}

}  // namespace orvel::sim
