/*
 * Decodes one character by taking its length from the lead byte, gathering six bits from each
 * continuation byte and then checking the range of the result.
 */
#include "frontend/Utf8Character.h"

namespace frontend {

std::optional<Utf8Character> firstUtf8Character(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return Utf8Character{char32_t{lead}, 1};
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives U+00E9.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // smallest rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Character{c, length};
}

}  // namespace frontend
