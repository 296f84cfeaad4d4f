#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets (a value) or unsets (none) one environment variable for the length of a test and puts the old
// state back. Values are UTF-8; on Windows they go into the process's UTF-16 environment, where the
// program reads them.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// One variable of the process's environment, set or removed.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace testsupport
