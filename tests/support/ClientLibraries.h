#pragma once

#include <filesystem>
#include <vector>

// The client libraries of the test runs. Linux has them installed where the loader finds them by name.
// Windows has none: the build makes them (scripts/build-windows-clients into build-windows/clients/),
// and a program finds a DLL beside itself first.
namespace testsupport {

// The files an installation needs beside the program for its client libraries: on Windows the build's
// DLLs and firebird.msg, which fbclient.dll reads its error texts from; none on Linux. Throws when the
// build's folder lacks one.
std::vector<std::filesystem::path> clientLibraryFiles();

// Makes this process's own connections use those libraries: on Windows each DLL is loaded by its full
// name and stays loaded, so that the connect's later load by plain name takes it, while programs this
// process starts still look for theirs beside themselves. Nothing to do on Linux.
void loadClientLibraries();

}  // namespace testsupport
