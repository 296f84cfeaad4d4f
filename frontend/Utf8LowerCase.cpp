/*
 * Lowers UTF-8 text one character at a time: each is decoded, looked up in a table of capital
 * ranges and encoded again. Bytes that do not decode are copied singly, so the loop advances on
 * any input.
 */
#include "frontend/Utf8LowerCase.h"

#include <array>

#include "platform/Utf8Character.h"

namespace frontend {

namespace {

// A run of capitals whose small letters lie `offset` further on; with `alternating`, only every second
// code point from `first` on is a capital (the pairs of the extended Latin and Cyrillic blocks).
struct CaseRange {
  char32_t first;
  char32_t last;
  int offset;
  bool alternating;
};

// The ranges do not overlap, so the first match decides. Gaps are deliberate exclusions: U+00D7,
// between two Latin ranges, is a sign and not a letter. Offsets can be negative, as for U+0130,
// where 304 - 199 = 105 gives 'i'.
constexpr std::array<CaseRange, 28> kCapitals = {{
    {0x0041, 0x005A, 32, false}, {0x00C0, 0x00D6, 32, false},    {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012F, 1, true},   {0x0130, 0x0130, -199, false},  {0x0132, 0x0137, 1, true},
    {0x0139, 0x0148, 1, true},   {0x014A, 0x0177, 1, true},      {0x0178, 0x0178, -121, false},
    {0x0179, 0x017E, 1, true},   {0x0386, 0x0386, 38, false},    {0x0388, 0x038A, 37, false},
    {0x038C, 0x038C, 64, false}, {0x038E, 0x038F, 63, false},    {0x0391, 0x03A1, 32, false},
    {0x03A3, 0x03AB, 32, false}, {0x0400, 0x040F, 80, false},    {0x0410, 0x042F, 32, false},
    {0x0460, 0x0481, 1, true},   {0x048A, 0x04BF, 1, true},      {0x04C0, 0x04C0, 15, false},
    {0x04C1, 0x04CE, 1, true},   {0x04D0, 0x052F, 1, true},      {0x0531, 0x0556, 48, false},
    {0x1E00, 0x1E95, 1, true},   {0x1E9E, 0x1E9E, -7615, false}, {0x1EA0, 0x1EFF, 1, true},
    {0xFF21, 0xFF3A, 32, false},
}};

char32_t toLower(char32_t c) {
  for (const CaseRange& range : kCapitals) {
    if (c >= range.first && c <= range.last) {
      // Parity counts from first, not from zero, because some runs start on an odd code point: in
      // the run from 0x0139, 0x0139 becomes 0x013A and 0x013A stays.
      if (range.alternating && (c - range.first) % 2 != 0) {
        return c;
      }
      return static_cast<char32_t>(static_cast<int>(c) + range.offset);
    }
  }
  return c;
}

}  // namespace

std::string toLowerUtf8(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  while (!text.empty()) {
    if (const auto character = platform::firstUtf8Character(text)) {
      // The small letter can take fewer bytes than its capital (U+0130 takes two, 'i' one), so
      // byte positions in the result need not match those in the source.
      platform::appendUtf8(lower, toLower(character->codePoint));
      text.remove_prefix(character->length);
    } else {
      lower += text.front();
      text.remove_prefix(1);
    }
  }
  return lower;
}

std::size_t firstCharacterLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto character = platform::firstUtf8Character(text);
  // The same step toLowerUtf8 takes, so a caller advancing by it also moves on past an invalid
  // byte.
  return character ? character->length : 1;
}

}  // namespace frontend
