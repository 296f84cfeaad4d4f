// A DLL that shows it was loaded: as Windows loads it, its DllMain creates client-dll-ran.txt in the
// process's current folder. It has none of the drivers' functions.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    const HANDLE file = ::CreateFileW(L"client-dll-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
    }
  }
  return TRUE;
}
