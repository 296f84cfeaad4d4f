#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace textio {

// An open file of the operating system, read and written as raw bytes: no text-mode translation of line
// ends or of byte 26, so the line rules stay TextFile's alone. One implementation per platform
// (FileHandlePosix.cpp, FileHandleWin32.cpp). Every failure throws IoError with the code mapped as
// runTimeErrorCode() says.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();  // closes without throwing
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kInvalid)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      FileHandle old(std::move(*this));  // closes what this held
      native_ = std::exchange(other.native_, kInvalid);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens an existing file (name in UTF-8) for reading; others may go on reading and writing it. A folder
  // is refused with 5 ("File access denied").
  static FileHandle openForReading(const std::string& name);
  // Creates the file for writing, emptying an existing one; others may read it meanwhile but not write
  // it (on Windows a file another program holds open without sharing gives "I/O error 32").
  static FileHandle createForWriting(const std::string& name);

  bool isOpen() const noexcept { return native_ != kInvalid; }
  // Reads up to `size` bytes; 0 only at the end of the file.
  std::size_t read(char* buffer, std::size_t size);
  // Writes all `size` bytes or throws.
  void write(const char* data, std::size_t size);
  // Closes the file; the handle is released even when closing reports an error, which is then thrown.
  // Closing a handle that is not open does nothing.
  void close();

 private:
  static constexpr std::intptr_t kInvalid = -1;  // also the value of INVALID_HANDLE_VALUE
  explicit FileHandle(std::intptr_t native) noexcept : native_(native) {}
  std::intptr_t native_ = kInvalid;  // a descriptor on Linux, a HANDLE on Windows
};

// Gives the file `from` the name `to` (names in UTF-8), in one step that replaces an existing `to`: a
// reader of `to` finds the old file or the new one, never a part. Both must be on one volume. Throws
// IoError; `from` is then left as it was.
void replaceFile(const std::string& from, const std::string& to);
// Deletes the file if it can; nothing is reported.
void removeFileQuietly(const std::string& name) noexcept;

// The run time's I/O error code for an error number of the operating system (errno on Linux,
// GetLastError() on Windows); none for a number the run time has no code of its own for.
//
//   run-time code          Linux errno                          Windows GetLastError()
//   2 File not found       ENOENT                               2 ERROR_FILE_NOT_FOUND
//   3 Invalid filename     ENOTDIR, ENAMETOOLONG                3 ERROR_PATH_NOT_FOUND (a missing folder),
//                                                               123 ERROR_INVALID_NAME, 161
//                                                               ERROR_BAD_PATHNAME, 206
//                                                               ERROR_FILENAME_EXCED_RANGE (too long)
//   4 Too many open files  EMFILE, ENFILE                       4 ERROR_TOO_MANY_OPEN_FILES
//   5 File access denied   EACCES, EPERM, EROFS, EISDIR         5 ERROR_ACCESS_DENIED (also a read-only
//                                                               file created for writing, and a folder)
//   101 Disk full          ENOSPC, EDQUOT                       39 ERROR_HANDLE_DISK_FULL, 112
//                                                               ERROR_DISK_FULL
//
// Every other number keeps its value and reads "I/O error %d": on Windows that includes 32
// ERROR_SHARING_VIOLATION, a file held open by another program without sharing, as the run time reports
// it. Linux has no sharing violation.
std::optional<int> runTimeErrorCode(int systemError);

}  // namespace textio
