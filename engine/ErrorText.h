#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// Runs an action whose failure the engine reports rather than lets escape (a connect, a script statement,
// the version stamp) and returns the failure's message text, or nothing when it succeeded. Only the
// action is guarded: what the caller does with the text afterwards may throw as usual.
template <class Action>
std::optional<std::string> errorTextOf(Action&& action) {
  try {
    std::forward<Action>(action)();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace engine
