#pragma once

namespace frontend {

// Sizes and places that every window computes the same way, in pixels.

// A message box word-wraps its text at half the screen's width.
int messageWrapWidth(int screenWidth);

// The left (or top) edge that centres a window `length` wide (or high) on an area starting at
// `areaStart` and `areaLength` wide (or high): the message box on the screen, the wait window on the
// desktop. A window larger than the area overhangs it equally on both sides.
int centredStart(int areaStart, int areaLength, int length);

// The state choice's drop-down list shows every entry whole: as wide as the widest entry's text with
// its row margins, plus the list's scroll bar, and never narrower than the combo box it opens under.
int dropDownListWidth(int comboWidth, int widestRow, int scrollBarWidth);

}  // namespace frontend
