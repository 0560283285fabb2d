// Checks of the log lines the bus received.
#pragma once

namespace msvc_abi {

// Line `index` has the module identifier 0x201C501, the level, the source file and the rendered text.
void CheckLine(const char* what, int index, unsigned level, const char* file, const wchar_t* text);

// The texts of the lines from the re-registration's files (".\reregist\..."), in order, equal `expected`.
void CheckCycleLines(const wchar_t* const* expected, int count);

// Each line came after one "is this level enabled?" query, and every query named the plug-in's module and
// one of its two levels.
void CheckLogQueries();

// The index of the first line from the re-registration's files with this text; -1 when there is none.
int FindCycleLine(const wchar_t* text);

}  // namespace msvc_abi
