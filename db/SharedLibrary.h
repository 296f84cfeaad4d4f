#pragma once

#include <string>
#include <vector>

// Loading a library at run time, one implementation per platform (SharedLibraryPosix.cpp with dlopen,
// SharedLibraryWin32.cpp with LoadLibraryW). Only running out of memory throws.
namespace db::platform {

// Loads the file and returns its handle, or nullptr with `reason` set to why it could not be loaded.
// A bare name is looked up as the system looks up a library: on Linux the loader's path; on Windows the
// executable's folder first, then the system folders, the current folder and PATH. On Windows a DLL built
// for another architecture (a 32-bit client library for this 64-bit program) is named as such in `reason`.
void* openLibrary(const std::string& name, std::string& reason);
void closeLibrary(void* handle) noexcept;
void* librarySymbol(void* handle, const char* name) noexcept;

// The client library names of this platform, in the order they are tried.
std::vector<std::string> firebirdClientFileNames();
std::vector<std::string> postgreSqlClientFileNames();

}  // namespace db::platform
