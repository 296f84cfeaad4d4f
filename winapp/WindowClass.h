#pragma once

#include <windows.h>

namespace winapp {

// Registers a window class of this program with that procedure and the arrow cursor, and with that
// icon and background when given, once: later calls for the same name do nothing.
void registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr,
                         HBRUSH background = nullptr) noexcept;

}  // namespace winapp
