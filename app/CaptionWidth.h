#pragma once

#include <QString>

namespace app {

// The width a box needs for the window manager to draw its caption whole: the title in a bold face of
// the application font, with room for the manager's window icon and its three caption buttons, each
// about as wide as the caption is high. Qt cannot ask the manager; this errs on the wide side.
int captionWidth(const QString& title);

}  // namespace app
