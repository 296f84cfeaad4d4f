/*
 * Reads the executable's path from its /proc link, where a failure throws filesystem_error, a
 * std::runtime_error, and copies environment values out of getenv's storage.
 */
#include <cstdlib>
#include <filesystem>

#include "platform/ProcessEnvironment.h"

namespace platform {

std::string executablePath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::optional<std::string> environmentVariable(const char* name) {
  if (const char* value = std::getenv(name)) {
    return value;
  }
  return std::nullopt;
}

}  // namespace platform
