// The rules every window shares: the application title, the error box's full stop, the state choice's
// completion and how the engine's bytes are shown.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "frontend/ApplicationTitle.h"
#include "frontend/DisplayText.h"
#include "frontend/ErrorBoxText.h"
#include "frontend/StateCompletion.h"

namespace {

TEST(ApplicationTitle, FileNameCutAtTheFirstDotFirstCharacterKeptRestInLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/kru/RaduzizoKRU", "Raduzizokru"},
      {"C:\\KRU\\RaduzizoKRU.exe", "Raduzizokru"},
      {"C:\\KRU/bin\\RaduzizoKRU.exe", "Raduzizokru"},
      {"/opt/kru\\RaduzizoKRU", "Raduzizokru"},
      {"RaduzizoKRU.exe", "Raduzizokru"},
      {"C:\\KRU\\Radu.zizo.KRU.exe", "Radu"},
      {"C:\\kru.3.4\\RaduzizoKRU", "Raduzizokru"},
      {"/opt/kru.3.4/RaduzizoKRU", "Raduzizokru"},
      {"/x/raduzizoKRU", "raduzizokru"},
      {"/x/K", "K"},
      {"/x/.KRU", ""},
      {"C:\\KRU\\", ""},
      {"", ""},
      // Accented capitals of the Latin, Greek and Cyrillic alphabets; the first character stays as it
      // is whatever its length in bytes.
      {"/x/\xC3\x89"
       "DITION",
       "\xC3\x89"
       "dition"},
      {"C:\\x\\\xC3\x87\xC3\x83O.exe", "\xC3\x87\xC3\xA3o"},
      {"/x/A\xC4\xB0\xC5\xB8\xC5\xBD", "Ai\xC3\xBF\xC5\xBE"},
      {"/x/\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},
      {"/x/\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
       "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"/x/\xF0\x9F\x98\x80KRU", "\xF0\x9F\x98\x80kru"},
      // Bytes that are not UTF-8 stay, one by one; the letters after them still change.
      {"/x/\xFFKRU", "\xFFkru"},
      {"/x/K\xC0\x81RU", "K\xC0\x81ru"},
      {"/x/KR\xC3", "Kr\xC3"},
  };
  for (const auto& [path, title] : cases) {
    EXPECT_EQ(frontend::applicationTitle(path), title) << path;
  }
}

TEST(ErrorBoxText, FullStopUnlessEmptyOrEndingAtOrBelowAFullStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"File not found", "File not found."},
      {"I/O error 32", "I/O error 32."},
      {"", ""},
      {"Erro!", "Erro!"},
      {"ends.", "ends."},
      {"ends-", "ends-"},
      {"ends ", "ends "},
      {"ends\n", "ends\n"},
      {"ends/", "ends/."},
      {"caf\xc3\xa9", "caf\xc3\xa9."},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(frontend::errorBoxText(message), text) << message;
  }
}

// A text that is UTF-8 as a whole is shown as such; a single byte that is not makes every byte of the
// text a Latin-1 character, so that a server's Latin-1 message reads right and nothing is dropped.
TEST(DisplayText, ValidUtf8AsSuchAnythingElseByteForByteAsLatin1) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"Favor selecionar o tipo de Instalacao!", u"Favor selecionar o tipo de Instalacao!"},
      {"Raduzizo\xc3\xa7\xc3\xa3o KRU 3.4", u"Raduzizo\u00e7\u00e3o KRU 3.4"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", u"\u20ac \U0001F600"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      // A Latin-1 message of a server.
      {"Instala\xe7\xe3o", u"Instala\u00e7\u00e3o"},
      // Valid UTF-8 before an invalid byte is shown as its bytes too.
      {"\xc3\xa7 \xff", u"\u00c3\u00a7 \u00ff"},
      // Overlong form, encoded surrogate, beyond U+10FFFF, cut short at the end, a lone continuation.
      {"\xc0\xaf", u"\u00c0\u00af"},
      {"\xed\xa0\x80", u"\u00ed\u00a0\u0080"},
      {"\xf4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},
      {"ab\xc3", u"ab\u00c3"},
      {"\x80", u"\u0080"},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(frontend::displayText(bytes), shown) << bytes;
  }
}

// A message box shows at most kMessageBoxCharacters characters of a text, counted as characters (not
// bytes, not UTF-16 units), then "…"; how the bytes are read is still decided by the whole text, and the
// texts of display and log stay whole.
TEST(DisplayText, MessageBoxTextShowsTheFirstCharactersOfAHugeText) {
  constexpr std::size_t most = frontend::kMessageBoxCharacters;
  const auto repeated = [](const auto& piece, std::size_t times) {
    std::basic_string<typename std::decay_t<decltype(piece)>::value_type> text;
    for (std::size_t i = 0; i < times; ++i) {
      text += piece;
    }
    return text;
  };
  const std::u16string as(most, u'a');
  const std::u16string cedillas(most, u'\u00e7');
  const std::string utf8Cedillas = repeated(std::string("\xc3\xa7"), most);
  const std::pair<std::string, std::u16string> cases[] = {
      {"Fim!", u"Fim!"},
      {"", u""},
      {std::string(most, 'a'), as},
      {std::string(most + 1, 'a'), as + u'\u2026'},
      // Two bytes a character: the count is of characters.
      {utf8Cedillas, cedillas},
      {utf8Cedillas + "a", cedillas + u'\u2026'},
      // A character beyond U+FFFF is one character in two UTF-16 units.
      {std::string(most - 1, 'a') + "\xf0\x9f\x98\x80", as.substr(1) + u"\U0001F600"},
      {std::string(most, 'a') + "\xf0\x9f\x98\x80", as + u'\u2026'},
      // A byte that is not UTF-8, even past the cut, makes every byte a Latin-1 character.
      {utf8Cedillas + "\xff", repeated(std::u16string(u"\u00c3\u00a7"), most / 2) + u'\u2026'},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(frontend::messageBoxText(bytes), shown) << bytes.substr(0, 40) << "... of " << bytes.size();
  }
  const std::string huge = std::string(most, 'x') + "yz";
  EXPECT_EQ(frontend::displayText(huge), std::u16string(most, u'x') + u"yz");
}

// The same rule for readers of UTF-8 alone: a valid text unchanged, any other byte for byte as Latin-1.
TEST(DisplayText, Utf8TextKeepsValidUtf8AndReadsAnyOtherTextAsLatin1) {
  const std::pair<std::string, std::string> cases[] = {
      {"Instala\xc3\xa7\xc3\xa3o", "Instala\xc3\xa7\xc3\xa3o"},
      {"Instala\xe7\xe3o", "Instala\xc3\xa7\xc3\xa3o"},
      {"\xc3\xa7 \xff", "\xc3\x83\xc2\xa7 \xc3\xbf"},
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(frontend::utf8Text(bytes), text) << bytes;
  }
}

// Two entries share a beginning, two a code; one is in small letters; the last is empty.
constexpr std::array<std::string_view, 5> kEntries = {"MS - 84", "MT - 31", "RN - 84", "sp - 11", ""};

TEST(StateCompletion, AnEditThatAddsTextCompletesToTheFirstEntryWithThatBeginning) {
  struct Case {
    const char* what;
    std::string edited;
    std::size_t keptLength;
    std::optional<std::size_t> entry;
  };
  const Case cases[] = {
      {"first of two with that beginning", "m", 0, 0},
      {"capitals and small letters mixed", "mT", 1, 1},
      {"small letters in the entry", "SP", 1, 3},
      {"code shared with a later entry", "ms - 8", 5, 0},
      {"whole entry", "rn - 84", 6, 2},
      {"typed over the highlighted rest", "Mt", 1, 1},
      {"whole text replaced by a shorter one", "r", 0, 2},
      {"pasted into an empty field", "rn", 0, 2},
      {"begins no entry", "x", 0, std::nullopt},
      {"longer than every entry", "ms - 841", 7, std::nullopt},
      {"letter beyond ASCII", "\xC3\xA7", 0, std::nullopt},
      {"empty text never completes to the empty entry", "", 0, std::nullopt},
      {"backspace over the highlighted rest", "M", 1, std::nullopt},
      {"delete inside the text", "MS- 84", 7, std::nullopt},
      {"cut all", "", 7, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto completion = frontend::completeStateEdit(c.edited, c.keptLength, kEntries);
    ASSERT_EQ(completion.has_value(), c.entry.has_value()) << c.what;
    if (completion) {
      EXPECT_EQ(completion->entry, *c.entry) << c.what;
      EXPECT_EQ(completion->typedLength, c.edited.size()) << c.what;
    }
  }
}

}  // namespace
