#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/ProcessEnvironment.h"
#include "platform/Utf16.h"

namespace platform {

std::string executablePath() {
  // The buffer grows until the whole name fits: a name that was cut fills it completely.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw std::runtime_error("GetModuleFileNameW failed with error " + std::to_string(::GetLastError()));
    }
    if (length < path.size()) {
      path.resize(length);
      return toUtf8(path);
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::string> environmentVariable(const char* name) {
  const std::wstring wideName = toUtf16(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // 0 is both "not set" and "set to empty"; only the error tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return toUtf8(value);
    }
    value.resize(length);  // the size needed, with the terminating NUL
  }
}

}  // namespace platform
