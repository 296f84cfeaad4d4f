#pragma once

#include <QString>
#include <string_view>

namespace app {

// A text of the engine for the screen, by the rule of frontend::displayText.
QString displayText(std::string_view bytes);

}  // namespace app
