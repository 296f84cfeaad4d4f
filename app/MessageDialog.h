#pragma once

#include <QString>

namespace app {

// The operator's message box: modal for the whole application, captioned with the application title,
// no icon, the text word-wrapped at half the screen width above one "OK" button that is both the default
// and the cancel button, centred on the screen. Returns when the operator has closed it.
void showMessageDialog(const QString& text);

}  // namespace app
