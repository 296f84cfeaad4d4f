#pragma once

#include <QString>

namespace app {

// The caption of every message box and error box. The application sets no title of its own: it is the
// executable's file name without its folder, cut at the first '.', with the first character as it is
// and the rest in lower case ("/opt/kru/RaduzizoKRU" gives "Raduzizokru").
QString applicationTitle(const QString& executablePath);

// The title of the running executable, so that renaming the file changes every caption.
QString applicationTitle();

}  // namespace app
