// The hand-edited INI text of a scenario file, read line by line so that every entry and every mistake
// can be named by its line.
//
// Format: UTF-8 text (an optional byte-order mark is skipped; UTF-16, a zero byte or ill-formed UTF-8 is an
// error), LF or CR LF line ends. "[name]" opens a section; "key = value" is an entry of the section above
// it; blank lines and lines starting with ";" or "#" are ignored, and a ";" or "#" after a blank starts a
// comment that runs to the end of the line. Blanks around section names, keys and values are dropped. A
// value that starts with a double quote runs to the closing quote, with the escapes \\ \" \n \r \t and
// \xHH (one byte), so that blanks, line breaks, " ;" or any byte can be written; only blanks or a comment
// may follow it. Any other value is taken as it stands up to a comment (a ";" or "#" not after a blank, as
// in JSON answers, belongs to the value).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvel::sim {

struct IniEntry {
  std::string section;
  std::string key;
  std::string value;  // UTF-8, escapes resolved
  int line = 0;
};

struct IniSection {
  std::string name;
  int line = 0;
};

struct IniText {
  std::vector<IniSection> sections;  // in file order
  std::vector<IniEntry> entries;     // in file order
};

// A mistake in a file, named by its place: "file:line: [section] key: message", with the parts that are
// unknown left out.
struct FileError {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string section;
  std::string key;
  std::string message;

  std::string Describe() const;
};

// Reads `text`; on a line it cannot read, fills `error` (with `fileName`) and returns nothing.
// The text without the blanks and tabs at either end.
std::string Trim(const std::string& text);

std::optional<IniText> ReadIniText(const std::string& text, const std::string& fileName, FileError& error);

}  // namespace orvel::sim
