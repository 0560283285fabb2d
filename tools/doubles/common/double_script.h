// What every agent-library double shares: its script, read afresh from "doubles.ini" beside the DLL on
// every call, and the record of what it received, as raw bytes in "received\<double>-<what>-<n>.bin"
// beside the DLL (n counting from 1 per kind).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace orvel::doubles {

// The folder of the DLL this code is linked into, without a trailing backslash.
std::wstring ModuleFolder();

// The value of `key` in `section` of doubles.ini, whole whatever its length; empty when absent.
std::wstring ScriptText(const wchar_t* section, const wchar_t* key);
// The value read as a decimal number; `fallback` when absent.
long ScriptNumber(const wchar_t* section, const wchar_t* key, long fallback);

// Two hexadecimal digits per byte.
std::string FromHex(const std::wstring& hex);
// `text` in the given code page (CP_ACP, CP_UTF8).
std::string InCodePage(const std::wstring& text, UINT codePage);

// Keeps `size` bytes as the next "received\<double>-<what>-<n>.bin"; safe from several threads.
void Record(const wchar_t* doubleName, const wchar_t* what, const void* data, size_t size);

}  // namespace orvel::doubles
