#pragma once

#include <exception>
#include <string_view>

namespace frontend {

// Runs a click handler, or hands on an error that ended a run elsewhere. An exception that escapes it
// ends it there and goes to showErrorBox with its text ("Unknown error" for one that carries none); the
// window then goes on waiting for input. Nothing leaves this function, not even an error of the box
// itself (no memory left to show it): the window goes on as it is then.
template <class Handler, class ShowErrorBox>
void guarded(Handler&& handler, ShowErrorBox&& showErrorBox) noexcept {
  try {
    try {
      handler();
    } catch (const std::exception& error) {
      showErrorBox(std::string_view(error.what()));
    } catch (...) {
      showErrorBox(std::string_view("Unknown error"));
    }
  } catch (...) {
  }
}

}  // namespace frontend
