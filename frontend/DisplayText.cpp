#include "frontend/DisplayText.h"

#include "platform/Utf8Character.h"

namespace frontend {

namespace {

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
      text += static_cast<char>(0xC0 | (value >> 6));
      text += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return text;
}

std::u16string displayText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::string_view rest = bytes; !rest.empty();) {
    const auto character = platform::firstUtf8Character(rest);
    if (!character) {
      std::u16string latin1;
      latin1.reserve(bytes.size());
      for (const char byte : bytes) {
        latin1 += static_cast<char16_t>(static_cast<unsigned char>(byte));
      }
      return latin1;
    }
    appendUtf16(text, character->codePoint);
    rest.remove_prefix(character->length);
  }
  return text;
}

}  // namespace frontend
