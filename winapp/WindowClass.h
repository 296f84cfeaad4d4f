#pragma once

#include <windows.h>

namespace winapp {

// Registers a window class of this program with that procedure and the arrow cursor, once: later calls
// for the same name do nothing.
void registerWindowClass(const wchar_t* name, WNDPROC procedure) noexcept;

}  // namespace winapp
