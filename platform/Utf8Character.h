#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One character of a UTF-8 text: its code point and the number of bytes it takes.
struct Utf8Character {
  char32_t codePoint;
  std::size_t length;
};

// The character `text` begins with, when the bytes there are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); none for an empty text or any other bytes.
std::optional<Utf8Character> firstUtf8Character(std::string_view text);

// Whether all of `text` is valid UTF-8 in that sense.
bool isValidUtf8(std::string_view text);

// `c` (a code point up to U+10FFFF) appended in UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace platform
