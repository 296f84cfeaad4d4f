/*
 * Rewrites a file by way of a temporary one beside it. replaceFilePrivately() first resolves
 * links, then creates the temporary file, writes and flushes it, closes it, and only then puts it
 * in the target's place. Until that last step the target is untouched. The steps share one Handle,
 * whose destructor closes whatever is still open when fail() throws.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/PrivateFile.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error) {
  throw FileError("cannot " + what + " " + path + ": Windows error " + std::to_string(error));
}

struct Handle {
  HANDLE handle;
  explicit Handle(HANDLE h) : handle(h) {}
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Closes early so that the result can be checked; the handle is then marked invalid, or the
  // destructor would close it a second time.
  bool close() noexcept {
    const bool closed = ::CloseHandle(handle) != 0;
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }
};

// The path of the file that `path` names, through any symbolic link; `path` itself when it names none.
std::wstring finalPath(const std::wstring& path) {
  // Access 0 asks only for the file's metadata, and full sharing lets the open succeed beside
  // other users of the file.
  Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    return path;
  }
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file.handle, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small, the call returns the size needed with the terminating null,
  // otherwise the length without it. A path of 300 characters gives 301 first, then 300 in the
  // buffer of 301, which passes the next check.
  if (length >= final.size()) {
    final.resize(length);
    length = ::GetFinalPathNameByHandleW(file.handle, final.data(), static_cast<DWORD>(final.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= final.size()) {
    return path;
  }
  final.resize(length);
  return final;
}

}  // namespace

void replaceFilePrivately(const std::string& path, std::string_view contents) {
  const std::wstring target = finalPath(toUtf16(path));
  // A name of this rewrite's own beside the file, so that two at once do not write into one.
  static std::atomic<unsigned> rewrites{0};
  std::wstring temporary;
  Handle file(INVALID_HANDLE_VALUE);
  // CREATE_NEW fails on a name that exists, such as one left by an earlier process with the same
  // id, so the counter moves on until a name is free.
  do {
    temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                std::to_wstring(rewrites++) + L".new";
    file.handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  } while (file.handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS);
  if (file.handle == INVALID_HANDLE_VALUE) {
    fail("create", toUtf8(temporary), ::GetLastError());
  }
  std::size_t written = 0;
  while (written < contents.size()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so the contents go out in pieces of at most 1 MiB; 2.5 MiB
    // takes at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - written, 1 << 20));
    if (!::WriteFile(file.handle, contents.data() + written, chunk, &n, nullptr)) {
      // Saved before the cleanup calls, which can overwrite it. The file was opened without
      // sharing, so it has to be closed before it can be deleted.
      const DWORD error = ::GetLastError();
      file.close();
      ::DeleteFileW(temporary.c_str());
      fail("write", toUtf8(temporary), error);
    }
    written += n;
  }
  // Flushed before the swap so that the target's name does not come to stand for data not yet on
  // disk.
  if (!::FlushFileBuffers(file.handle) || !file.close()) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    fail("write", toUtf8(temporary), error);
  }
  // ReplaceFileW keeps the file's own access list and attributes; a new file takes the folder's.
  const bool replaced = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES
                            ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                            : ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    fail("replace", path, error);
  }
}

bool othersMayAccess(const std::string&) {
  return false;
}

}  // namespace platform
