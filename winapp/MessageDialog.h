#pragma once

#include <string>

namespace winapp {

enum class DialogIcon { None, Stop };

// The boxes the operator sees: a modal dialog in the form's font with the caption, the icon if any, the
// text word-wrapped at the wrap width (a word longer than a line is broken inside it) and one "OK" button,
// the default and the cancel button at once (Enter, Escape and the close box all close it). The box is
// at least as wide as its caption needs and centred on the screen. Every other window of the program is
// disabled until it closes.
void showMessageDialog(const std::wstring& caption, const std::wstring& text, DialogIcon icon);

}  // namespace winapp
