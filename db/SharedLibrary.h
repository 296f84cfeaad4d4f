#pragma once

#include <string>
#include <vector>

// Loading a library at run time, one implementation per platform (SharedLibraryPosix.cpp with dlopen,
// SharedLibraryWin32.cpp with LoadLibraryExW). Only running out of memory throws.
namespace db::loader {

// Loads the file and returns its handle, or nullptr with `reason` set to why it could not be loaded.
// On Linux a bare name is looked up on the loader's path. On Windows the client files are full names
// (below), and from the first load on the process looks up a DLL named without a folder (such as one a
// client DLL needs) in the program's folder and the system folders only, never in the current folder or
// on PATH, where any file of that name would run its code inside the program; a DLL a client DLL needs
// may also lie beside it. A DLL built for another architecture (a 32-bit client library for this 64-bit
// program) is named as such in `reason`.
void* openLibrary(const std::string& name, std::string& reason);
void closeLibrary(void* handle) noexcept;
void* librarySymbol(void* handle, const char* name) noexcept;

// The client library files of this platform, in the order they are tried: on Linux names for the
// loader's path; on Windows full names, each name in the program's folder, then each in the system
// folder.
std::vector<std::string> firebirdClientFileNames();
std::vector<std::string> postgreSqlClientFileNames();

}  // namespace db::loader
