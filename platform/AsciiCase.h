#pragma once

#include <algorithm>
#include <string_view>

// Names compared as the operator's inputs and the settings file compare them: ASCII letters without
// regard to case, every other byte as it is.
namespace platform {

constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace platform
