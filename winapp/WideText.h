#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace winapp {

// A text of the engine for the screen, by the rule of frontend::displayText.
std::wstring displayText(std::string_view bytes);

// The text of a window (a control's caption or contents).
std::wstring windowText(HWND window);

}  // namespace winapp
