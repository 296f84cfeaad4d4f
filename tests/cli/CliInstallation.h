#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/ClientLibraries.h"
#include "tests/support/TestPasswords.h"

namespace clitest {

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// A fresh folder `root` holding the installation folder (the terminal program copied to `program`, with
// the client libraries beside it: on Windows the DLLs, on Linux none) and the empty working folder `work`.
inline void freshInstallation(const std::filesystem::path& root, const std::filesystem::path& program,
                              const std::filesystem::path& work) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::create_directories(work);
  std::filesystem::copy_file(RADUZIZO_CLI_PATH, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  for (const std::filesystem::path& file : testsupport::clientLibraryFiles()) {
    std::filesystem::copy_file(file, program.parent_path() / file.filename());
  }
}

// Both password settings as the test servers were set up with them.
inline std::map<std::string, std::string> testPasswordEnvironment() {
  return {{"KRU_LOCAL_PASSWORD", testsupport::localPassword()},
          {"KRU_STATE_PASSWORD", testsupport::statePassword()}};
}

}  // namespace clitest
