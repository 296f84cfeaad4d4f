/*
 * Turns the engine's bytes into text for the screen, for message boxes and for UTF-8 readers. The
 * choice between UTF-8 and Latin-1 is made once for the whole text, by isUtf8(), and both the
 * UTF-16 and the UTF-8 conversions follow it.
 */
#include "frontend/DisplayText.h"

#include <algorithm>

#include "platform/Utf8Character.h"

namespace frontend {

namespace {

// Code points from 0x10000 up become a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
// and 0xDE00.
void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

bool isUtf8(std::string_view bytes) {
  for (std::string_view rest = bytes; !rest.empty();) {
    const auto character = platform::firstUtf8Character(rest);
    if (!character) {
      return false;
    }
    rest.remove_prefix(character->length);
  }
  return true;
}

// The first `most` characters of the text in UTF-16, read as UTF-8 or Latin-1 as the whole text decides,
// and whether characters were left over.
std::pair<std::u16string, bool> leadingCharacters(std::string_view bytes, std::size_t most) {
  // Checks all the bytes even when only the first characters are wanted, so a bad byte past the
  // cut still makes the text Latin-1.
  const bool utf8 = isUtf8(bytes);
  std::u16string text;
  // A character takes at least one byte and at most two UTF-16 units.
  text.reserve(std::min(bytes.size(), 2 * most));
  std::string_view rest = bytes;
  for (std::size_t characters = 0; characters < most && !rest.empty(); ++characters) {
    if (utf8) {
      const auto character = platform::firstUtf8Character(rest);
      // Needs no check for an empty result, because isUtf8() has already accepted every character.
      appendUtf16(text, character->codePoint);
      rest.remove_prefix(character->length);
    } else {
      text += static_cast<char16_t>(static_cast<unsigned char>(rest.front()));
      rest.remove_prefix(1);
    }
  }
  return {std::move(text), !rest.empty()};
}

}  // namespace

std::string utf8Text(std::string_view bytes) {
  if (isUtf8(bytes)) {
    return std::string(bytes);
  }
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      text += byte;
    } else {
      // Latin-1 bytes from 0x80 up take two UTF-8 bytes: 0xE3 becomes 0xC3 0xA3.
      text += static_cast<char>(0xC0 | (value >> 6));
      text += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return text;
}

std::u16string displayText(std::string_view bytes) {
  // A text has at most as many characters as bytes, so this limit never cuts it.
  return leadingCharacters(bytes, bytes.size()).first;
}

std::u16string messageBoxText(std::string_view bytes) {
  auto [text, cut] = leadingCharacters(bytes, kMessageBoxCharacters);
  if (cut) {
    text += u'\u2026';
  }
  // A structured binding is not moved implicitly on return, so std::move avoids a copy.
  return std::move(text);
}

std::string groupedNumber(long number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string text = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 4800 gets one at i = 1.
    // Excluding i = 0 keeps 123456 from starting with one.
    if (i != 0 && (digits.size() - i) % 3 == 0) {
      text += ',';
    }
    text += digits[i];
  }
  return text;
}

}  // namespace frontend
