#pragma once

#include <string>
#include <string_view>

namespace frontend {

// A text of the engine for the screen, in UTF-16 as both window toolkits take it. The engine's texts are
// bytes, server error texts among them in whatever encoding the server used: a text that is valid UTF-8
// as a whole is shown as such, any other byte for byte as Latin-1, so that no byte is lost or replaced.
std::u16string displayText(std::string_view bytes);

}  // namespace frontend
