#include <stdexcept>
#include <string>

#include "db/ClientLibrary.h"
#include "tests/support/ClientLibraries.h"

#ifndef RADUZIZO_CLIENTS_DIR
#error "RADUZIZO_CLIENTS_DIR must name the build's client DLL folder"
#endif

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDlls[] = {"libpq.dll", "fbclient.dll"};

fs::path clientsFolder() {
  return fs::path(RADUZIZO_CLIENTS_DIR);
}

// A full name in UTF-8, as the drivers take it.
std::string fullName(const fs::path& file) {
  const std::u8string name = fs::absolute(file).u8string();
  return std::string(name.begin(), name.end());
}

fs::path existing(const char* name) {
  const fs::path file = clientsFolder() / name;
  if (!fs::is_regular_file(file)) {
    throw std::runtime_error(file.string() + " is missing: scripts/build-windows-clients builds it");
  }
  return file;
}

}  // namespace

std::vector<fs::path> clientLibraryFiles() {
  std::vector<fs::path> files;
  for (const char* dll : kDlls) {
    files.push_back(existing(dll));
  }
  files.push_back(existing("firebird.msg"));
  return files;
}

void loadClientLibraries() {
  // The drivers take their DLLs by full name from the program's folder only; a test program's are the
  // build's.
  db::postgreSqlClientNames() = {fullName(existing("libpq.dll"))};
  db::firebirdClientNames() = {fullName(existing("fbclient.dll"))};
}

}  // namespace testsupport
