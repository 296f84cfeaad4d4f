#pragma once

#include <string_view>

// Blanks as the statement texts, the server's messages and the operator's inputs count them, and text
// trimmed of them.
namespace platform {

// Bytes 0..32: the control characters and the space.
constexpr bool isBlankByte(char c) noexcept {
  return static_cast<unsigned char>(c) <= ' ';
}

// `text` without the leading and trailing characters for which `isBlank` holds.
template <class IsBlank = bool (*)(char) noexcept>
constexpr std::string_view trimmed(std::string_view text, IsBlank isBlank = isBlankByte) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace platform
