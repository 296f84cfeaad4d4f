/*
 * Asks FormatMessageW for the system's text of an error code, converts it to UTF-8, trims its end
 * and puts the code in front.
 */
#include "platform/SystemMessage.h"

#include <windows.h>

#include "platform/Utf16.h"

namespace platform {

std::string windowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The conversion copies the text, so it has to come before LocalFree releases the buffer that
  // FormatMessageW allocated.
  std::string message = length > 0 ? toUtf8(std::wstring_view(text, length)) : std::string();
  ::LocalFree(text);
  // The system's texts end in a line break.
  while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') {
    message.pop_back();
  }
  return "Windows error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace platform
