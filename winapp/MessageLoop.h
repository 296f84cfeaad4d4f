#pragma once

#include <windows.h>

namespace winapp {

// The keyboard of a form, for a message taken from the queue: Tab and Shift+Tab follow the tab order,
// arrows move between radio buttons, and Enter on a focused push button presses it, as on every Windows
// form (Enter elsewhere does nothing). Returns whether the message was handled and must not be dispatched.
bool handleFormKeys(HWND form, MSG& message);

// Runs the message loop until the program is asked to quit; returns the exit code it was given.
int runMessageLoop(HWND form);

}  // namespace winapp
