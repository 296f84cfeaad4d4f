/*
 * Finds the running executable through Linux's /proc link and reads environment variables, telling
 * one set to empty from one not set.
 */
#include <cstdlib>
#include <filesystem>

#include "settings/ProcessEnvironment.h"

namespace settings {

std::string executablePath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::optional<std::string> environmentVariable(const char* name) {
  if (const char* value = std::getenv(name)) {
    return value;
  }
  return std::nullopt;
}

}  // namespace settings
