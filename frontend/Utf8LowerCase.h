#pragma once

#include <string>
#include <string_view>

namespace frontend {

// The text in lower case, for the letters of the Latin, Greek, Cyrillic and Armenian alphabets (the simple,
// one-to-one mappings of Unicode; other characters stay as they are). Bytes that are not valid UTF-8
// are kept as they are, so that nothing of a file name is lost.
std::string toLowerUtf8(std::string_view text);

// The length in bytes of the UTF-8 character that `text` begins with: 1 for a byte that does not begin
// a valid sequence, 0 for an empty text.
std::size_t firstCharacterLength(std::string_view text);

}  // namespace frontend
