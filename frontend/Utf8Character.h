#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace frontend {

// One character of a UTF-8 text: its code point and the number of bytes it takes.
struct Utf8Character {
  char32_t codePoint;
  std::size_t length;
};

// The character `text` begins with, when the bytes there are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); none for an empty text or any other bytes.
std::optional<Utf8Character> firstUtf8Character(std::string_view text);

}  // namespace frontend
