// What the machine lock is alike on every platform.
#include "platform/MachineLock.h"

namespace platform {

std::string machineLockName(const std::string& name) {
  std::string kept = name;
  for (char& c : kept) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) {
      c = '_';
    }
  }
  return kept;
}

bool MachineLock::heldElsewhere(const std::string& name) {
  return !tryTake(name).has_value();
}

}  // namespace platform
