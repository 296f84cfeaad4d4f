#pragma once

#include <QFont>

namespace app {

// The windows' font is "MS Sans Serif" 8 pt. Linux has no such font; the substitute has Arial's metrics
// and the accented characters of the Portuguese captions. Call once after creating the application.
void substituteFormFont();

// The form font, for windows built in code rather than from the form file.
QFont formFont();

}  // namespace app
