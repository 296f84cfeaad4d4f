#pragma once

#include <string_view>
#include <utility>

#include "frontend/ErrorGuard.h"

namespace winapp {

// The operator's message box: the application title as caption, no icon, the text as the engine built it.
void showMessageBox(std::string_view text);

// The error box: the error's text with the full-stop rule, the application title as caption, the stop
// icon and one "OK" button. Returns when the operator has closed it.
void showErrorBox(std::string_view message);

// Runs a click handler. An exception that escapes it ends the handler there and is shown in the error
// box; the program then goes on waiting for input. No exception leaves this function, so none reaches
// a window procedure's caller.
template <class Handler>
void runHandler(Handler&& handler) noexcept {
  frontend::guarded(std::forward<Handler>(handler), [](std::string_view message) { showErrorBox(message); });
}

}  // namespace winapp
