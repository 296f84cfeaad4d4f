// Says whether a program's main window is taking its messages, as the system judges it: finds the
// top-level window by its caption, asks IsHungAppWindow, and sends WM_NULL with SMTO_ABORTIFHUNG and a
// 2-second limit. Prints one line, e.g. "hung=0 answered=1 ms=3", and exits with 0 when the window is
// not hung and answered, 1 when it is hung or did not answer, 2 when no such window exists.
// Usage: HungWindowCheck CAPTION
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: HungWindowCheck CAPTION\n", stderr);
    return 64;
  }
  const HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr) {
    std::puts("no window");
    return 2;
  }
  const bool hung = IsHungAppWindow(window) != FALSE;
  DWORD_PTR result = 0;
  const ULONGLONG start = GetTickCount64();
  const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
  const ULONGLONG elapsed = GetTickCount64() - start;
  std::printf("hung=%d answered=%d ms=%llu\n", hung ? 1 : 0, answered ? 1 : 0, elapsed);
  std::fflush(stdout);
  return !hung && answered ? 0 : 1;
}
