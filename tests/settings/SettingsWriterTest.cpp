/*
 * Checks the settings writer against exact bytes and against the reader, and the Base64 conversion
 * against known texts. Whole output files are compared, so a stray change to a comment, blank or
 * line end fails a case. withSetting takes text already in its line form; a value that may need
 * quoting goes through iniValueText first, and IniFile then has to give the original back. Input
 * that cannot be written must throw instead of yielding a changed file.
 */
#include "settings/SettingsWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/Base64.h"
#include "settings/IniFile.h"

namespace {

using settings::withSetting;

TEST(SettingsWriter, SetsTheKeyAndKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // Added lines take the line end the file already uses: the LF file with only LocalPasswordOld
  // gains its new line with LF, although CR LF is passed in. The passed one shows only where the
  // file is empty.
  const std::vector<Case> cases = {
      {"replaced in place, CR LF kept, spelling of the key kept",
       "; top comment\r\n[Settings]\r\n  localpassword =old\r\nStatePassword=s\r\n\r\n[Other]\r\nx = 1 \r\n",
       "; top comment\r\n[Settings]\r\n  localpassword =NEW\r\nStatePassword=s\r\n\r\n[Other]\r\nx = 1 \r\n"},
      {"LF file, last line without a line end", "[Settings]\nLocalPassword=old",
       "[Settings]\nLocalPassword=NEW"},
      {"later lines of the key hold older values and go; other sections and comments stay",
       "[Settings]\nLocalPassword=a\n; LocalPassword=commented\n[Other]\nLocalPassword=keep\n"
       "[settings]\nLocalPassword=b\n",
       "[Settings]\nLocalPassword=NEW\n; LocalPassword=commented\n[Other]\nLocalPassword=keep\n[settings]\n"},
      {"missing key goes right after the section line", "[Settings]\r\nStatePassword=s\r\n",
       "[Settings]\r\nLocalPassword=NEW\r\nStatePassword=s\r\n"},
      {"missing key after a last section line without a line end", "x=1\r\n[Settings]",
       "x=1\r\n[Settings]\r\nLocalPassword=NEW"},
      {"missing section is appended with the file's line end",
       "\xEF\xBB\xBF; only a comment\r\n[Other]\r\nx=1",
       "\xEF\xBB\xBF; only a comment\r\n[Other]\r\nx=1\r\n"
       "[Settings]\r\nLocalPassword=NEW\r\n"},
      {"after a byte order mark the first section still counts", "\xEF\xBB\xBF[Settings]\nLocalPassword=o\n",
       "\xEF\xBB\xBF[Settings]\nLocalPassword=NEW\n"},
      {"a new file takes the given line end", "", "[Settings]\r\nLocalPassword=NEW\r\n"},
      {"a key that only starts alike is another key", "[Settings]\nLocalPasswordOld=x\n",
       "[Settings]\nLocalPassword=NEW\nLocalPasswordOld=x\n"},
      // Lines and sections as the reader sees them.
      {"CR-only line ends", "[Settings]\rStatePassword=s\rLocalPassword=old\r",
       "[Settings]\rStatePassword=s\rLocalPassword=NEW\r"},
      {"a section without its ']' is not [Settings]",
       "[Settings]\nStatePassword=s\n[Other\nLocalPassword=o\n",
       "[Settings]\nLocalPassword=NEW\nStatePassword=s\n[Other\nLocalPassword=o\n"},
      {"[Settings] without its ']' is [Settings]", "[Settings\nLocalPassword=o\n",
       "[Settings\nLocalPassword=NEW\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withSetting(c.before, "LocalPassword", "NEW", "\r\n"), c.after) << c.what;
  }
}

// A file in UTF-16 stays UTF-16 with its mark and its line ends; one the reader refuses is not changed.
TEST(SettingsWriter, WritesTheFileInItsOwnEncodingOrNotAtAll) {
  // Builds the expected bytes by hand, independent of the code under test: the byte order mark,
  // then two bytes per unit. U+00E3 becomes E3 00 in little-endian order and 00 E3 in big-endian.
  const auto utf16 = [](std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return bytes;
  };
  for (const bool bigEndian : {false, true}) {
    const std::string before = utf16(u"; S\u00e3o Paulo\r\n[Settings]\r\nLocalPassword=old\r\n", bigEndian);
    // The value is handed over in UTF-8 and must come out in the file's encoding; U+1F511 needs
    // the surrogate pair D83D DD11 there. The LF passed in must not replace the file's CR LF.
    const std::string after = withSetting(before, "LocalPassword", "p\xc3\xa3o\xf0\x9f\x94\x91", "\n");
    EXPECT_EQ(after,
              utf16(u"; S\u00e3o Paulo\r\n[Settings]\r\nLocalPassword=p\u00e3o\U0001F511\r\n", bigEndian))
        << bigEndian;
    EXPECT_EQ(settings::IniFile::parse(after).value("Settings", "LocalPassword"),
              "p\xc3\xa3o\xf0\x9f\x94\x91");
  }
  // The first file is not valid UTF-8. The second has a little-endian mark followed by three
  // bytes, so its last byte is half a unit; the length 5 keeps the NUL inside it.
  for (const std::string& refused :
       {std::string("[Settings]\r\nLocalPassword=senha\xe7\xe3o\r\n"), std::string("\xFF\xFE[\x00x", 5)}) {
    EXPECT_THROW(withSetting(refused, "LocalPassword", "x", "\n"), settings::SettingsFileError) << refused;
  }
  EXPECT_THROW(settings::iniValueText("senha\xe7\xe3o"), settings::SettingValueError) << "not UTF-8";
}

// The values put quotes, backslashes and blanks where they could be lost: at the start, at the end
// and inside. A final backslash matters because it would stand right before a closing quote.
TEST(SettingsWriter, ValuesReadBackAsWritten) {
  for (const std::string value :
       {"plain", "", "a \"quoted\" pass\\word", "\"starts quoted", " leading", "trailing\t", "x=y;z#w",
        "p\xc3\xa3o", "ends\\", "'starts single", "'both'"}) {
    const std::string text =
        withSetting("[Settings]\n", "StatePassword", settings::iniValueText(value), "\n");
    EXPECT_EQ(settings::IniFile::parse(text).value("Settings", "StatePassword"), value) << text;
  }
  // The length 8 is needed: without it the string would end at the NUL and be the writable value
  // nul.
  for (const std::string& value :
       {std::string("line\nbreak"), std::string("cr\rin"), std::string("nul\0byte", 8)}) {
    EXPECT_THROW(settings::iniValueText(value), settings::SettingValueError);
  }
}

TEST(Base64, RoundTripsEveryLengthAndRefusesWhatItCannotHaveWritten) {
  // The last pair reaches both symbols of the alphabet: FF 00 FE splits into the six-bit values
  // 63, 48, 3 and 62, which are /, w, D and +.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(settings::toBase64(bytes), text);
    EXPECT_EQ(settings::fromBase64(text), bytes);
  }
  std::string bytes;
  // The string grows by one byte a round, so lengths 1 to 300 cover all three padding cases. As 7
  // is odd, i * 7 modulo 256 takes each byte value once in 256 rounds.
  for (int i = 0; i < 300; ++i) {
    bytes += static_cast<char>(i * 7);
    ASSERT_EQ(settings::fromBase64(settings::toBase64(bytes)), bytes);
  }
  // Zh== and Zm9= are well formed but have bits set that the padding leaves unused; the encoder
  // writes zeros there, as in Zg== and Zm8=. The others have a wrong length or padding, text after
  // the padding, or a character outside the alphabet.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9", "Zm9v\n", "Zm-v"}) {
    EXPECT_EQ(settings::fromBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
