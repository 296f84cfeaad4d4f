#include <windows.h>

#include "db/SharedLibrary.h"
#include "platform/Utf16.h"

namespace db::platform {
namespace {

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? ::platform::toUtf8(std::wstring_view(text, length)) : std::string();
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return "Windows error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

std::string loadFailure(DWORD code) {
  switch (code) {
    case ERROR_MOD_NOT_FOUND:
      return "not found, or a DLL it needs is missing";
    case ERROR_BAD_EXE_FORMAT:
      return "not a 64-bit Windows DLL (this program is 64-bit and needs the 64-bit client library)";
    default:
      return systemMessage(code);
  }
}

}  // namespace

void* openLibrary(const std::string& name, std::string& reason) {
  const std::wstring wideName = ::platform::toUtf16(name);
  // No error box of the system's own for a DLL that is missing or broken: the caller reports it.
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE handle = ::LoadLibraryW(wideName.c_str());
  const DWORD error = ::GetLastError();
  ::SetErrorMode(oldMode);
  if (handle == nullptr) {
    reason = loadFailure(error);
  }
  return reinterpret_cast<void*>(handle);
}

void closeLibrary(void* handle) noexcept {
  ::FreeLibrary(static_cast<HMODULE>(handle));
}

void* librarySymbol(void* handle, const char* name) noexcept {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

std::vector<std::string> firebirdClientFileNames() {
  return {"fbclient20.dll", "fbclient.dll"};
}

std::vector<std::string> postgreSqlClientFileNames() {
  return {"libpq81.dll", "libpq.dll"};
}

}  // namespace db::platform
