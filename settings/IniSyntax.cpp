/*
 * Decodes a settings file to UTF-8, splits it into lines and classifies them, and does the reverse
 * for writing. Bytes pass through decoding first, since the line functions look for ASCII
 * characters in UTF-8 text. The line functions return views into the text they are given, so that
 * text must outlive their results. Reading and quoting of values are a pair: a change to the
 * escapes on one side needs the same change on the other.
 */
#include "settings/IniSyntax.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/Blanks.h"
#include "platform/Utf8Character.h"

namespace settings {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

constexpr const char* kNotUtf8 =
    "the file is not UTF-8 and has no byte order mark (as Notepad's \"ANSI\" saves it): save it in Notepad "
    "as \"UTF-8\" or \"Unicode\"";
constexpr const char* kBrokenUtf16 =
    "the file's UTF-16 text is broken (an odd number of bytes or a lone surrogate): save it again in "
    "Notepad as \"UTF-8\" or \"Unicode\"";

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  // Reads the two bytes at offset i as one code unit; i must be even and below the size, which the
  // length check above makes possible.
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto high = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto low = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return (char32_t{high} << 8) | low;
  };
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A low surrogate is reached here only when no high one came before it, because a valid pair
    // is consumed whole below.
    if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The bounds test must come first, as it keeps unit() from reading past the end after a
      // final high surrogate.
      if (i + 2 >= bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) {
        return std::nullopt;
      }
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    platform::appendUtf8(text, c);
  }
  return text;
}

// Takes a single 16-bit unit; code points from 0x10000 up must be split into surrogates by the
// caller.
void appendUtf16(std::string& bytes, char32_t unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  bytes += bigEndian ? high : low;
  bytes += bigEndian ? low : high;
}

std::string_view trimmed(std::string_view text) {
  return platform::trimmed(text, isIniBlank);
}

}  // namespace

std::string encodingName(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf8:
      return "UTF-8";
    case IniEncoding::Utf8WithMark:
      return "UTF-8 with a byte order mark";
    case IniEncoding::Utf16LittleEndian:
      return "UTF-16 LE";
    case IniEncoding::Utf16BigEndian:
      return "UTF-16 BE";
  }
  return "UTF-8";
}

std::optional<IniText> decodedIniText(std::string_view bytes, IniEncodingError& error) {
  // The bytes FF and FE never occur in valid UTF-8, so trying the UTF-16 marks first cannot
  // misread a UTF-8 file.
  for (const bool bigEndian : {false, true}) {
    if (bytes.starts_with(bigEndian ? kUtf16BigEndianMark : kUtf16LittleEndianMark)) {
      auto text = utf16ToUtf8(bytes.substr(2), bigEndian);
      if (!text) {
        error.reason = kBrokenUtf16;
        return std::nullopt;
      }
      return IniText{std::move(*text),
                     bigEndian ? IniEncoding::Utf16BigEndian : IniEncoding::Utf16LittleEndian};
    }
  }
  const bool marked = bytes.starts_with(kUtf8Mark);
  if (marked) {
    // Left in place, the mark would become part of the first line, and a "[Settings]" there would
    // no longer start with '['.
    bytes.remove_prefix(kUtf8Mark.size());
  }
  if (!platform::isValidUtf8(bytes)) {
    error.reason = kNotUtf8;
    return std::nullopt;
  }
  return IniText{std::string(bytes), marked ? IniEncoding::Utf8WithMark : IniEncoding::Utf8};
}

std::string encodedIniText(std::string_view text, IniEncoding encoding) {
  if (encoding == IniEncoding::Utf8) {
    return std::string(text);
  }
  if (encoding == IniEncoding::Utf8WithMark) {
    return std::string(kUtf8Mark) + std::string(text);
  }
  const bool bigEndian = encoding == IniEncoding::Utf16BigEndian;
  std::string bytes(bigEndian ? kUtf16BigEndianMark : kUtf16LittleEndianMark);
  while (!text.empty()) {
    // The text came from a decoded file or from a value checked as UTF-8 before it was written.
    const auto character = platform::firstUtf8Character(text);
    // A byte that starts no valid character becomes U+FFFD and is skipped alone, so the loop still
    // moves forward.
    const char32_t c = character ? character->codePoint : 0xFFFD;
    text.remove_prefix(character ? character->length : 1);
    if (c >= 0x10000) {
      // The reverse of the decoding: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      appendUtf16(bytes, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
      appendUtf16(bytes, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
    } else {
      appendUtf16(bytes, c, bigEndian);
    }
  }
  return bytes;
}

bool isIniBlank(char c) {
  return c == ' ' || c == '\t';
}

// Contents and ends joined in order give the text back unchanged. Empty text has no lines, and a
// final line break adds no empty line after it.
std::vector<IniLine> iniLines(std::string_view text) {
  std::vector<IniLine> lines;
  while (!text.empty()) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    // CR LF is taken as one end; counted separately, it would add an empty line after each line of
    // a Windows file.
    const std::size_t endLength = text.substr(at).starts_with("\r\n") ? 2 : 1;
    lines.push_back({text.substr(0, at), text.substr(at, endLength)});
    text.remove_prefix(at + endLength);
  }
  return lines;
}

bool isCommentLine(std::string_view content) {
  const std::string_view text = trimmed(content);
  return !text.empty() && (text.front() == ';' || text.front() == '#');
}

std::optional<std::string_view> sectionName(std::string_view content) {
  std::string_view text = trimmed(content);
  if (!text.starts_with('[')) {
    return std::nullopt;
  }
  text.remove_prefix(1);
  // Searching from the right keeps a ']' inside the name: "[a]b]" names the section "a]b".
  const std::size_t close = text.rfind(']');
  return trimmed(close == std::string_view::npos ? text : text.substr(0, close));
}

std::optional<std::string_view> keyPart(std::string_view content) {
  // Both kinds are ruled out before looking for '=', so "; a=b" and "[a=b]" are not keys. A line
  // starting with '=' does give a key, an empty one.
  if (isCommentLine(content) || sectionName(content)) {
    return std::nullopt;
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) {
    return std::nullopt;
  }
  return content.substr(0, equals);
}

std::string_view trimmedName(std::string_view name) {
  return trimmed(name);
}

bool sameName(std::string_view a, std::string_view b) {
  return platform::equalIgnoringAsciiCase(a, b);
}

std::string foldedName(std::string_view name) {
  return platform::asciiLowerCase(name);
}

namespace {

std::string_view withoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && isIniBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

bool isQuotedIniValue(std::string_view text) {
  // Skips the same blanks as iniValue(), so both judge the same first character.
  text = withoutLeadingBlanks(text);
  return text.starts_with('"') || text.starts_with('\'');
}

std::string iniValue(std::string_view text) {
  text = withoutLeadingBlanks(text);
  if (text.starts_with('"')) {
    std::string value;
    for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
      // Stepping over the backslash here also keeps an escaped quote from the loop's test for the
      // closing one: "a\"b\c" reads as a"b\c.
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        ++i;
      }
      value += text[i];
    }
    return value;
  }
  if (text.starts_with('\'')) {
    text.remove_prefix(1);
    // Without a closing quote find() gives npos, and substr() then takes the whole rest.
    return std::string(text.substr(0, text.find('\'')));
  }
  return std::string(trimmed(text));
}

std::string quotedIniValue(std::string_view value) {
  // Only what iniValue() would change needs quoting: a leading quote would be taken as a delimiter
  // and outer blanks trimmed. A quote further in, as in a"b, reads back as it stands.
  const bool quoted = value.starts_with('"') || value.starts_with('\'') ||
                      (!value.empty() && (isIniBlank(value.front()) || isIniBlank(value.back())));
  return quoted ? doubleQuotedIniValue(value) : std::string(value);
}

std::string doubleQuotedIniValue(std::string_view value) {
  std::string text = "\"";
  for (const char c : value) {
    // The backslash needs escaping as well: a value ending in one would otherwise turn the closing
    // quote into an escaped quote.
    if (c == '"' || c == '\\') {
      text += '\\';
    }
    text += c;
  }
  return text + '"';
}

}  // namespace settings
