#pragma once

#include <QString>
#include <string_view>

namespace app {

// A text of the engine for the screen, by the rule of frontend::displayText.
QString displayText(std::string_view bytes);

// A text of the engine for a message box, by the rule of frontend::messageBoxText.
QString messageBoxText(std::string_view bytes);

}  // namespace app
