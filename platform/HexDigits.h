#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Bytes as lower-case hexadecimal digits, two per byte.
inline std::string hexDigits(const unsigned char* bytes, std::size_t length) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
