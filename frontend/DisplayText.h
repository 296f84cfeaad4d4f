#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace frontend {

// A text of the engine for the screen, in UTF-16 as both window toolkits take it. The engine's texts are
// bytes, server error texts among them in whatever encoding the server used: a text that is valid UTF-8
// as a whole is shown as such, any other byte for byte as Latin-1, so that no byte is lost or replaced.
std::u16string displayText(std::string_view bytes);

// The most characters a message box shows of a text. Far fewer fill any screen; a box for many more would
// be taller than a window can be (32,767 pixels, on X and in GDI alike), and laying it out would hold the
// window's thread for minutes and cost many times the text's size. The whole text is in the log.
inline constexpr std::size_t kMessageBoxCharacters = 65536;

// A text for a message box by the rule of displayText: the whole text, or, when it has more than
// kMessageBoxCharacters characters, its first kMessageBoxCharacters and then "…" (U+2026).
std::u16string messageBoxText(std::string_view bytes);

// The same text in UTF-8, for readers that take only UTF-8 (a JSON report): a text that is valid UTF-8 as
// a whole comes back unchanged, any other has each byte read as Latin-1 (byte 0xE3 becomes U+00E3).
std::string utf8Text(std::string_view bytes);

// A count as the operator reads it, with a comma between groups of three digits: 4,800.
std::string groupedNumber(long number);

}  // namespace frontend
