/*
 * Computes window sizes and positions in whole pixels, with halves truncated toward zero.
 */
#include "frontend/WindowGeometry.h"

#include <algorithm>

namespace frontend {

int messageWrapWidth(int screenWidth) {
  return screenWidth / 2;
}

int centredStart(int areaStart, int areaLength, int length) {
  // A length of 300 on an area of 100 starting at 0 gives -100.
  return areaStart + (areaLength - length) / 2;
}

int dropDownListWidth(int comboWidth, int widestRow, int scrollBarWidth) {
  return std::max(comboWidth, widestRow + scrollBarWidth);
}

}  // namespace frontend
