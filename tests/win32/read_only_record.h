// A record that the agent's account may not write, made inside the test for as long as the object lives:
// the read-only attribute on the record file, and an entry in the "vesk" folder's access list that denies
// everyone adding or removing files there (Windows honours the read-only attribute on files only: "This
// attribute is not honored on directories", Microsoft's File Attribute Constants page,
// https://learn.microsoft.com/windows/win32/fileio/file-attribute-constants).
//
// Under Wine both come out as the Unix mode of the file and the folder (the folder's entry takes its write
// bits), which binds an ordinary user, so that the writes fail with ERROR_ACCESS_DENIED as on Windows, but
// not root. Where they do not bind under Wine, the folder and the record are also made immutable through
// Debian's chattr (e2fsprogs), which Wine starts as a Unix program; that needs a file system that keeps
// the flag (ext4 does, tmpfs does not).
#pragma once

#include <string>

namespace orvel::testing {

class ReadOnlyRecord {
 public:
  ReadOnlyRecord(std::wstring folder, std::wstring record);
  ~ReadOnlyRecord();
  ReadOnlyRecord(const ReadOnlyRecord&) = delete;
  ReadOnlyRecord& operator=(const ReadOnlyRecord&) = delete;

  // Empty when the fault holds: the folder takes no new file and the record does not open for writing;
  // otherwise what still is writable.
  [[nodiscard]] std::string Problem() const;

 private:
  std::wstring folder_;
  std::wstring record_;
};

// Makes `folder` and `record` writable again, whatever a run that ended early left of the fault; true when
// each is writable afterwards or does not exist.
bool ReleaseReadOnlyRecord(const std::wstring& folder, const std::wstring& record);

}  // namespace orvel::testing
