#pragma once

#include <QString>
#include <string_view>

namespace app {

// A text of the engine for the screen. The engine's texts are bytes, server error texts among them in
// whatever encoding the server used: valid UTF-8 is shown as such, anything else byte for byte as
// Latin-1, so that no byte is lost or replaced.
QString displayText(std::string_view bytes);

}  // namespace app
