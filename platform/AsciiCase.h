#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Names compared as the operator's inputs and the settings file compare them: ASCII letters without
// regard to case, every other byte as it is.
namespace platform {

constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiLowerCase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), asciiLower);
  return lower;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view beginning) noexcept {
  return text.size() >= beginning.size() &&
         equalIgnoringAsciiCase(text.substr(0, beginning.size()), beginning);
}

}  // namespace platform
