/*
 * Registers a window class under the program's module unless the name is already known there.
 */
#include "winapp/WindowClass.h"

namespace winapp {

void registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background) noexcept {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // The first registration stands, even if a later call brings another procedure, icon or
  // background.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) {
    return;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = icon;
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

}  // namespace winapp
