// Values written into generated settings files read back as written, and nothing else of the file
// changes its meaning (IniRoundTrip.h).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "settings/IniSyntax.h"
#include "tests/settings/IniRoundTrip.h"

namespace {

using settingstest::roundTripFault;

// The file's bytes with every byte that is not printable ASCII as \xNN, for a failure's message.
std::string shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC3 is negative, and its shifted value would index
    // outside kHex.
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a literal \x0A in the file can't be mistaken for a
    // line feed, which is also shown as \x0A.
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      text += c;
    } else {
      // Starting from a std::string makes each + append a character; on the bare literal it would
      // move the pointer.
      text += std::string("\\x") + kHex[u >> 4] + kHex[u & 0xF];
    }
  }
  return text;
}

// Hand-picked files for the spots where line splitting, section matching and quoting meet. The key
// is LocalPassword throughout; in some files it is missing, in some it is replaced, and in one it
// stands under [Other] and has to stay as it is.
TEST(IniRoundTrip, EdgesOfTheFileAndOfTheValue) {
  struct Case {
    const char* what;
    // A std::string, since one case holds a NUL: its length of 29 is given so that the bytes after
    // the NUL are kept.
    std::string file;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"CR-only line ends", "[Settings]\rStatePassword=s\rLocalPassword=old\r[Other]\rx=1\r", "new"},
      {"a last line ending in a lone CR, no [Settings]", "[Other]\nx=1\ry=2\r", "v"},
      {"a last line ending in a lone CR before an empty line's LF", "[Settings]\r\n\rLocalPassword=a\r\n",
       "b"},
      {"no [Settings], last line without an end", "[Other]\r\nLocalPassword=keep", "x"},
      {"[Settings] in other case and without ']'",
       "[SETTINGS\nlocalpassword = old \n[settings]\nlocalPASSWORD=o\n", " lead"},
      {"a value beginning with a single quote", "[Settings]\nLocalPassword='old'\n", "'both'"},
      {"a value beginning with a double quote", "[Settings]\nLocalPassword=\"q\\\"\" rest\n", "\"x\\\" y"},
      {"blanks, ';' and '#' in a value", "[Settings]\n\t LocalPassword\t=\t;x\n", " ; # \t"},
      {"UTF-8 around and in the value", "\xEF\xBB\xBF[S\xC3\xA3o]\nchave=\xC3\xA7\xC3\xA3o\n",
       "p\xC3\xA3o\xF0\x9F\x94\x91"},
      {"a NUL in another line's value stays refused", std::string("[Settings]\nStatePassword=a\0b\n", 29),
       "v"},
      {"the empty file, the empty value", "", ""},
      {"a value that begins as a sealed one", "[Settings]\nLocalPassword=dpapi:AAAA\n", "dpapi:AAAA"},
      {"a sealed value beside it stays sealed", "[Settings]\nStatePassword=dpapi:AAAA\n", "dpapi:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundTripFault(c.file, "LocalPassword", c.value), "") << c.what << ": " << shown(c.file);
  }
}

// Files put together from lines the reader treats differently, in every encoding, with values put together
// from what quoting has to handle.
TEST(IniRoundTrip, HoldsForGeneratedFilesAndValues) {
  // Repeated spellings of the section and the key let a file hold the key more than once, for
  // example [Settings], LocalPassword=old, [settings], LOCALPASSWORD='q'. The array size must
  // follow the entries: with fewer entries than 31 the rest would silently be empty lines. The
  // last entry gives its length of 5 to keep its NUL.
  static constexpr std::array<std::string_view, 31> kLines = {"[Settings]",
                                                              "[settings]",
                                                              " [ SETTINGS ] ",
                                                              "[Settings",
                                                              "[Settings]x]",
                                                              "[Other]",
                                                              "[]",
                                                              "[",
                                                              "LocalPassword=old",
                                                              " localpassword = old ",
                                                              "LOCALPASSWORD='q'",
                                                              "LocalPassword=\"a\\\"b\" tail",
                                                              "LocalPassword=\"open",
                                                              "LocalPassword",
                                                              "LocalPasswordOld=x",
                                                              "StatePassword=s",
                                                              "=novalue",
                                                              "; LocalPassword=comment",
                                                              "# c",
                                                              "",
                                                              " \t",
                                                              "x=;y",
                                                              "x='",
                                                              "y=\"\\\\\"",
                                                              "\xC3\xA7=\xC3\xA3",
                                                              "k=\xE6\x97\xA5\xE6\x9C\xAC",
                                                              "k= spaced ",
                                                              "Journal=on",
                                                              "a=b=c",
                                                              "[Other]LocalPassword=x",
                                                              std::string_view("n=a\0b", 5)};
  // The empty end is used for the last line only; between two lines it would join them into one.
  static constexpr std::array<std::string_view, 4> kEnds = {"\n", "\r\n", "\r", ""};
  // Each piece is complete UTF-8 and none holds a line break or a NUL, so all values built from
  // them are writable and a refusal by iniValueText counts as a fault. A new piece has to keep to
  // this. Neighbouring pieces also combine, such as a backslash followed by a double quote.
  static constexpr std::array<std::string_view, 16> kValuePieces = {
      "a",   " ",    "\t",  "'", "\"", "\\", ";", "#", "=", "[Settings]", "\xC3\xA3", "\xF0\x9F\x94\x91",
      "x y", "\\\"", "'q'", "Z"};
  static constexpr std::array<settings::IniEncoding, 4> kEncodings = {
      settings::IniEncoding::Utf8, settings::IniEncoding::Utf8WithMark,
      settings::IniEncoding::Utf16LittleEndian, settings::IniEncoding::Utf16BigEndian};
  // The second spelling checks that a key is matched without regard to case, both by the writer
  // and when the check skips the written key.
  static constexpr std::array<std::string_view, 3> kKeys = {"LocalPassword", "localpassword",
                                                            "StatePassword"};

  // The standard fixes the sequence of mt19937 for a given seed, so each run makes the same files
  // and a failing round can be repeated. Adding or reordering draws, or resizing a table, changes
  // the files that follow.
  std::mt19937 random(20261217);
  // Returns the entry by value, so a view picked from the temporary array below stays usable: it
  // points at a literal, not into the array.
  const auto pick = [&](const auto& table) { return table[random() % table.size()]; };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // Zero to seven lines, counted down so that lines == 1 marks the last one, which alone may go
    // without an end.
    for (std::size_t lines = random() % 8; lines > 0; --lines) {
      text += pick(kLines);
      text += lines == 1 ? pick(kEnds) : pick(std::array<std::string_view, 3>{"\n", "\r\n", "\r"});
    }
    std::string value;
    // Zero to four pieces, so the empty value comes up as well.
    for (std::size_t pieces = random() % 5; pieces > 0; --pieces) {
      value += pick(kValuePieces);
    }
    const std::string file = settings::encodedIniText(text, pick(kEncodings));
    const std::string_view key = pick(kKeys);
    // ASSERT ends the test at the first failing round; key, value and file are printed with
    // escapes, enough to turn the round into a case of its own.
    ASSERT_EQ(roundTripFault(file, key, value), "")
        << key << " = [" << shown(value) << "] into " << shown(file);
  }
}

// The check itself tells a broken round trip: a value the reader gives back otherwise, another line's
// meaning changed, a value refused that can be written.
TEST(IniRoundTrip, TellsWhatBreaksIt) {
  // The first three refusals are right and so no fault. The first value holds a line feed. In the
  // other two, 0xE7 opens a three-byte UTF-8 sequence, but 0xE3 is not a continuation byte (0x80
  // to 0xBF).
  EXPECT_EQ(roundTripFault("[Settings]\n", "LocalPassword", std::string("a\nb")), "");
  EXPECT_EQ(roundTripFault("[Settings]\n", "LocalPassword", "senha\xe7\xe3o"), "");
  EXPECT_EQ(roundTripFault("senha\xe7\xe3o=1\n", "LocalPassword", "x"), "") << "the reader refuses it too";
  // A key whose name is a section line's text is written where the reader does not find it.
  EXPECT_NE(roundTripFault("[Settings]\n", "[Other]", "x"), "");
  // A key that holds '=' is read back as another key with another value.
  EXPECT_NE(roundTripFault("[Settings]\nLocal=old\n", "Local=Password", "x"), "");
}

}  // namespace
