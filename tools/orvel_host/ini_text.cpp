#include "tools/orvel_host/ini_text.h"

namespace orvel::host {
namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The text between the quotes of a quoted value; false for an unknown or cut escape.
bool Unquote(const std::string& quoted, std::string& out, std::string& problem) {
  out.clear();
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 2 >= quoted.size()) {
      problem = "the value ends in the middle of an escape";
      return false;
    }
    const char escape = quoted[++i];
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
        const int high = i + 2 < quoted.size() - 1 ? HexDigit(quoted[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(quoted[i + 2]) : -1;
        if (low < 0) {
          problem = "\\x needs two hexadecimal digits";
          return false;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        problem = std::string("unknown escape \\") + escape + " (known: \\\\ \\\" \\n \\r \\t \\xHH)";
        return false;
    }
  }
  return true;
}

}  // namespace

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
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string section;
  for (int lineNumber = 1; start <= text.size(); ++lineNumber) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    line = Trim(line);
    auto fail = [&](std::string key, std::string message) {
      error = FileError{fileName, lineNumber, section, std::move(key), std::move(message)};
      return std::nullopt;
    };
    if (line.empty() || line[0] == ';' || line[0] == '#')
      continue;
    if (line[0] == '[') {
      if (line.back() != ']')
        return fail({}, "a section line must end with ']': " + line);
      section = Trim(line.substr(1, line.size() - 2));
      if (section.empty())
        return fail({}, "a section needs a name");
      ini.sections.push_back({section, lineNumber});
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      return fail({}, "expected 'key = value' or '[section]', found: " + line);
    const std::string key = Trim(line.substr(0, equals));
    if (key.empty())
      return fail({}, "a line starts with '=' and names no key");
    if (section.empty())
      return fail(key, "an entry before the first [section]");
    std::string value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      std::string unquoted;
      std::string problem;
      if (!Unquote(value, unquoted, problem))
        return fail(key, problem);
      value = unquoted;
    }
    ini.entries.push_back({section, key, value, lineNumber});
  }
  return ini;
}

}  // namespace orvel::host
