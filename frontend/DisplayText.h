#pragma once

#include <string>
#include <string_view>

namespace frontend {

// A text of the engine for the screen, in UTF-16 as both window toolkits take it. The engine's texts are
// bytes, server error texts among them in whatever encoding the server used: a text that is valid UTF-8
// as a whole is shown as such, any other byte for byte as Latin-1, so that no byte is lost or replaced.
std::u16string displayText(std::string_view bytes);

// The same text in UTF-8, for readers that take only UTF-8 (a JSON report): a text that is valid UTF-8 as
// a whole comes back unchanged, any other has each byte read as Latin-1 (byte 0xE3 becomes U+00E3).
std::string utf8Text(std::string_view bytes);

}  // namespace frontend
