#pragma once

#include <QString>

namespace app {

// The application title (frontend::applicationTitle) of the running executable, so that renaming the
// file changes every caption.
QString applicationTitle();

}  // namespace app
