#pragma once

#include <cstdlib>
#include <string>

// The passwords the test servers were started with (scripts/test-servers), with the same fallbacks as
// scripts/lib/passwords.sh so that tests run by hand find the servers too.
namespace testsupport {

inline std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

inline std::string localPassword() { return envOr("KRU_LOCAL_PASSWORD", "fb test'pw"); }
inline std::string statePassword() { return envOr("KRU_STATE_PASSWORD", "pg test'pw"); }

}  // namespace testsupport
