#pragma once

#include <filesystem>
#include <vector>

// The client libraries of the test runs. Linux has them installed where the loader finds them by name.
// Windows has none: the build makes them (scripts/build-windows-clients into build-windows/clients/),
// and a program takes its DLLs from beside itself.
namespace testsupport {

// The files an installation needs beside the program for its client libraries: on Windows the build's
// DLLs and firebird.msg, which fbclient.dll reads its error texts from; none on Linux. Throws when the
// build's folder lacks one.
std::vector<std::filesystem::path> clientLibraryFiles();

// Makes this process's own connections use those libraries: on Windows the drivers are given the
// build's DLLs by their full names, while programs this process starts still take theirs from beside
// themselves. Nothing to do on Linux.
void loadClientLibraries();

// Whether the PostgreSQL client this process loads (after loadClientLibraries()) has a pipeline mode,
// libpq 14 and later: the programs these tests start load the same one, and send lines ahead only then.
bool postgreSqlClientPipelines();

}  // namespace testsupport
