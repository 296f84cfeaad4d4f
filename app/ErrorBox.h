#pragma once

#include <functional>
#include <string_view>

namespace app {

// The error box: the error's text with the full-stop rule of frontend::errorBoxText, the application
// title as caption, the stop icon and one "OK" button. Returns when the operator has closed it.
void showErrorBox(std::string_view message);

// Runs a click handler. An exception that escapes it ends the handler there and is shown in the error
// box; the application then goes on waiting for input. Qt never sees the exception.
void runHandler(const std::function<void()>& handler) noexcept;

}  // namespace app
