/*
 * Implements the file operations with Win32 calls on a HANDLE that the class stores as an integer.
 * Names are converted from UTF-8 to UTF-16 for the wide-character functions, and failures are
 * thrown as an IoError built from GetLastError(). One transfer is limited to what a DWORD can
 * count, so writing loops until everything is out, while reading may return less than asked.
 */
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/Utf16.h"
#include "textio/FileHandle.h"
#include "textio/IoError.h"

namespace textio {
namespace {

HANDLE handleOf(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// Reads and writes go in pieces a DWORD can count.
constexpr std::size_t kLargestTransfer = std::numeric_limits<DWORD>::max();

// Call it right after the failed function, since a later system call on this thread may replace
// the error number.
IoError lastError() {
  return IoError::fromSystemError(static_cast<int>(::GetLastError()));
}

}  // namespace

std::optional<int> runTimeErrorCode(int systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;
    case ERROR_ACCESS_DENIED:
      return 5;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return 101;
    default:
      return std::nullopt;
  }
}

FileHandle::~FileHandle() {
  if (isOpen()) {
    ::CloseHandle(handleOf(native_));
  }
}

// Sharing write access is what lets this open a file that createForWriting() still holds open.
FileHandle FileHandle::openForReading(const std::string& name) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder is refused with ERROR_ACCESS_DENIED.
  const HANDLE handle =
      ::CreateFileW(platform::toUtf16(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
  if (handle == INVALID_HANDLE_VALUE) {
    throw lastError();
  }
  return FileHandle(reinterpret_cast<std::intptr_t>(handle));
}

FileHandle FileHandle::createForWriting(const std::string& name) {
  const HANDLE handle = ::CreateFileW(platform::toUtf16(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw lastError();
  }
  return FileHandle(reinterpret_cast<std::intptr_t>(handle));
}

std::size_t FileHandle::read(char* buffer, std::size_t size) {
  DWORD done = 0;
  // At the end of the file ReadFile succeeds and leaves done at 0, which callers take as the end.
  if (!::ReadFile(handleOf(native_), buffer, static_cast<DWORD>(std::min(size, kLargestTransfer)), &done,
                  nullptr)) {
    throw lastError();
  }
  return done;
}

void FileHandle::write(const char* data, std::size_t size) {
  // With a 64-bit size, 5,000,000,000 bytes need at least two calls: up to 4,294,967,295 first,
  // then the remaining 705,032,705.
  while (size > 0) {
    DWORD done = 0;
    if (!::WriteFile(handleOf(native_), data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &done,
                     nullptr)) {
      throw lastError();
    }
    if (done == 0) {
      // A write that succeeds without writing anything would loop for ever; only a full disk does that.
      throw IoError::fromSystemError(ERROR_DISK_FULL);
    }
    data += done;
    size -= done;
  }
}

void FileHandle::close() {
  if (!isOpen()) {
    return;
  }
  const HANDLE handle = handleOf(native_);
  // Cleared first, so the destructor does not close the handle a second time when CloseHandle
  // fails.
  native_ = kInvalid;
  if (!::CloseHandle(handle)) {
    throw lastError();
  }
}

void replaceFile(const std::string& from, const std::string& to) {
  // Write-through makes the call return only once the move is on disk. Copying is not allowed, so
  // a move to another volume fails.
  if (!::MoveFileExW(platform::toUtf16(from).c_str(), platform::toUtf16(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw lastError();
  }
}

void removeFileQuietly(const std::string& name) noexcept {
  // An exception leaving a noexcept function would end the program, so one from the name
  // conversion stops here.
  try {
    ::DeleteFileW(platform::toUtf16(name).c_str());
  } catch (...) {
    // A name that cannot be converted names no file we made.
  }
}

}  // namespace textio
