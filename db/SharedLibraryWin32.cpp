#include <windows.h>

#include <filesystem>

#include "db/SharedLibrary.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SystemMessage.h"
#include "platform/Utf16.h"

namespace db::loader {
namespace {

std::string loadFailure(DWORD code) {
  switch (code) {
    case ERROR_MOD_NOT_FOUND:
      return "not found, or a DLL it needs is missing";
    case ERROR_BAD_EXE_FORMAT:
      return "not a 64-bit Windows DLL (this program is 64-bit and needs the 64-bit client library)";
    default:
      return platform::windowsErrorText(code);
  }
}

// From now on the process looks up a DLL named without a folder (one a client DLL loads itself) in the
// program's folder and the system folders only: never the current folder or PATH. Older Windows 7 without
// the update that brought it keeps its own order.
void restrictDllSearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  static const bool done = [] {
    const auto set = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    return set != nullptr && set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0;
  }();
  static_cast<void>(done);
}

std::string programFolder() {
  const std::string path = platform::executablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string systemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  return platform::toUtf8(std::wstring_view(folder, length)) + "\\";
}

// Each name in the program's folder, then each in the system folder, by its full name.
std::vector<std::string> clientFiles(std::initializer_list<const char*> names) {
  std::vector<std::string> files;
  for (const std::string& folder : {programFolder(), systemFolder()}) {
    for (const char* name : names) {
      if (!folder.empty()) {
        files.push_back(folder + name);
      }
    }
  }
  return files;
}

}  // namespace

void* openLibrary(const std::string& name, std::string& reason) {
  restrictDllSearch();
  const std::wstring wideName = platform::toUtf16(name);
  // A DLL the client DLL needs comes from the client DLL's own folder or the system's.
  const DWORD searchFlags = std::filesystem::path(wideName).is_absolute()
                                ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  // No error box of the system's own for a DLL that is missing or broken: the caller reports it.
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE handle = ::LoadLibraryExW(wideName.c_str(), nullptr, searchFlags);
  DWORD error = ::GetLastError();
  if (handle == nullptr && error == ERROR_INVALID_PARAMETER) {
    // Windows 7 without that update knows no search flags; a full name is still taken as it is.
    handle = ::LoadLibraryExW(wideName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    error = ::GetLastError();
  }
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
  return clientFiles({"fbclient20.dll", "fbclient.dll"});
}

std::vector<std::string> postgreSqlClientFileNames() {
  return clientFiles({"libpq81.dll", "libpq.dll"});
}

}  // namespace db::loader
