#include <windows.h>

#include <algorithm>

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
  bool close() noexcept {
    const bool closed = ::CloseHandle(handle) != 0;
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }
};

}  // namespace

void replaceFilePrivately(const std::string& path, std::string_view contents) {
  const std::wstring temporary = toUtf16(path + ".new");
  Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    fail("create", path + ".new", ::GetLastError());
  }
  std::size_t written = 0;
  while (written < contents.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - written, 1 << 20));
    if (!::WriteFile(file.handle, contents.data() + written, chunk, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      file.close();
      ::DeleteFileW(temporary.c_str());
      fail("write", path + ".new", error);
    }
    written += n;
  }
  if (!::FlushFileBuffers(file.handle) || !file.close()) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    fail("write", path + ".new", error);
  }
  if (!::MoveFileExW(temporary.c_str(), toUtf16(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    fail("replace", path, error);
  }
}

bool othersMayAccess(const std::string&) {
  return false;
}

}  // namespace platform
