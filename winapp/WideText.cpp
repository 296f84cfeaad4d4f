/*
 * Converts engine bytes and window captions to wide strings.
 */
#include "winapp/WideText.h"

#include "frontend/DisplayText.h"

namespace winapp {

std::wstring displayText(std::string_view bytes) {
  const std::u16string text = frontend::displayText(bytes);
  return std::wstring(text.begin(), text.end());
}

std::wstring windowText(HWND window) {
  // The extra character is room for the terminating null, which the resize drops: "abc" needs 4,
  // then keeps 3.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace winapp
