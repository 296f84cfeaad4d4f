#pragma once

#include <windows.h>

#include <span>

#include "winapp/FormFont.h"
#include "winapp/MainWindowDesign.h"

namespace winapp {

// Creates the main window's controls on `form` as MainWindowDesign.h lays them out, scaled for `dpi`
// and in `font`, each stored in `controls` as soon as it exists (the form's messages during the creation
// may need the earlier ones). A group box passes the notifications of the controls inside it on to the
// form, where their handlers are. A label is as wide as its text, as in the designer.
void createMainWindowControls(HWND form, const Dpi& dpi, HFONT font, std::span<HWND, kControlCount> controls);

}  // namespace winapp
