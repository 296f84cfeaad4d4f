/*
 * Saves a variable's state in the constructor's initialisers, before the body overwrites it, and
 * writes that state back on destruction.
 */
#include "tests/support/ScopedEnvironment.h"

#include "platform/ProcessEnvironment.h"

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(platform::environmentVariable(name_.c_str())) {
  setEnvironmentVariable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  setEnvironmentVariable(name_, old_);
}

}  // namespace testsupport
