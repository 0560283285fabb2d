// orvel-sha256: the SHA-256 of files, and the check of one file against a SHA256SUMS list, for the
// operator's commands and the kit's install and rollback scripts on any Windows (certutil's output differs
// between versions, and Wine has none).
//
//   orvel-sha256 FILE...                   "<digest>  FILE" a line, as sha256sum writes it
//   orvel-sha256 --check SUMS NAME [FILE]  FILE (default: NAME in the folder of SUMS) against the digest
//                                          SUMS lists for exactly NAME
//
// Exit status: 0 the digests were written, or the file matches; 1 the file does not match, or SUMS lists
// no such name; 2 a file cannot be read, or the command line cannot be used.
#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/host_support/command_line.h"
#include "tools/host_support/whole_file.h"
#include "tools/sha256/sha256_digest.h"
#include "tools/sha256/sums_entry.h"

namespace orvel::sha256 {
namespace {

constexpr int kMatch = 0;
constexpr int kMismatch = 1;
constexpr int kUnusable = 2;

const char kUsage[] =
    "usage: orvel-sha256 FILE...\n"
    "       orvel-sha256 --check SUMS NAME [FILE]\n"
    "  Writes each file's SHA-256 as sha256sum does, or checks FILE (default: NAME in the folder of SUMS)\n"
    "  against the digest that SUMS lists for exactly NAME.\n"
    "  Exit status: 0 written, or the file matches; 1 it does not match, or SUMS lists no NAME;\n"
    "  2 a file cannot be read, or the command line cannot be used.\n";

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
  return bytes;
}

void Write(DWORD stream, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::optional<std::string> DigestOf(const std::wstring& path) {
  const std::optional<std::string> bytes = sim::ReadWholeFile(path);
  if (!bytes) {
    Write(STD_ERROR_HANDLE, "orvel-sha256: cannot read " + Utf8(path) + "\n");
    return std::nullopt;
  }
  const std::optional<std::string> digest = HexDigest(*bytes);
  if (!digest)
    Write(STD_ERROR_HANDLE, "orvel-sha256: the system's SHA-256 provider cannot be used\n");
  return digest;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

int Check(const std::wstring& sumsPath, const std::wstring& name, const std::wstring& file) {
  const std::optional<std::string> sums = sim::ReadWholeFile(sumsPath);
  if (!sums) {
    Write(STD_ERROR_HANDLE, "orvel-sha256: cannot read " + Utf8(sumsPath) + "\n");
    return kUnusable;
  }
  const std::optional<std::string> listed = ListedDigest(*sums, Utf8(name));
  if (!listed) {
    Write(STD_OUTPUT_HANDLE, Utf8(name) + ": FAILED, " + Utf8(sumsPath) + " lists no single digest for it\n");
    return kMismatch;
  }
  const std::optional<std::string> actual = DigestOf(file);
  if (!actual)
    return kUnusable;
  if (*actual != *listed) {
    Write(STD_OUTPUT_HANDLE,
          Utf8(name) + ": FAILED, " + Utf8(file) + " has " + *actual + ", the list " + *listed + "\n");
    return kMismatch;
  }
  Write(STD_OUTPUT_HANDLE, Utf8(name) + ": OK\n");
  return kMatch;
}

int Main(const std::vector<std::wstring>& arguments) {
  if (arguments.empty() || arguments[0] == L"--help") {
    Write(arguments.empty() ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, kUsage);
    return arguments.empty() ? kUnusable : kMatch;
  }
  if (arguments[0] == L"--check") {
    if (arguments.size() < 3 || arguments.size() > 4) {
      Write(STD_ERROR_HANDLE, kUsage);
      return kUnusable;
    }
    const std::wstring file =
        arguments.size() == 4 ? arguments[3] : FolderOf(arguments[1]) + L"\\" + arguments[2];
    return Check(arguments[1], arguments[2], file);
  }
  std::string lines;
  for (const std::wstring& path : arguments) {
    const std::optional<std::string> digest = DigestOf(path);
    if (!digest)
      return kUnusable;
    lines += *digest + "  " + Utf8(path) + "\n";
  }
  Write(STD_OUTPUT_HANDLE, lines);
  return kMatch;
}

}  // namespace
}  // namespace orvel::sha256

int main() {
  const std::vector<std::wstring> arguments = orvel::sim::CommandLineArguments();
  return orvel::sha256::Main(arguments);
}
