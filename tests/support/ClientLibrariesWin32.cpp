#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "tests/support/ClientLibraries.h"

#ifndef RADUZIZO_CLIENTS_DIR
#error "RADUZIZO_CLIENTS_DIR must name the build's client DLL folder"
#endif

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDlls[] = {"libpq.dll", "fbclient.dll"};

struct FreeLibraryDeleter {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibraryDeleter>;

fs::path clientsFolder() {
  return fs::path(RADUZIZO_CLIENTS_DIR);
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
  // Loaded once for the whole process, as the connections keep theirs.
  static const std::vector<Module> loaded = [] {
    std::vector<Module> modules;
    for (const char* dll : kDlls) {
      const fs::path file = fs::absolute(existing(dll));
      Module module(::LoadLibraryW(file.c_str()));
      if (!module) {
        throw std::runtime_error("LoadLibraryW " + file.string() + " failed with error " +
                                 std::to_string(::GetLastError()));
      }
      modules.push_back(std::move(module));
    }
    return modules;
  }();
}

}  // namespace testsupport
