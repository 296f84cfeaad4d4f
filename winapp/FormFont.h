#pragma once

#include <windows.h>

#include "winapp/WinHandles.h"

namespace winapp {

// The layout is designed at 96 pixels per inch; at another setting every position, size and the font
// grow with it, as the program declares itself DPI-aware and Windows does not stretch it.
class Dpi {
 public:
  explicit Dpi(int dotsPerInch) noexcept : dotsPerInch_(dotsPerInch) {}
  // The system setting, read from the screen.
  static Dpi ofScreen() noexcept;
  int scale(int designedPixels) const noexcept { return MulDiv(designedPixels, dotsPerInch_, kDesigned); }
  int dotsPerInch() const noexcept { return dotsPerInch_; }

 private:
  static constexpr int kDesigned = 96;
  int dotsPerInch_;
};

// The windows' font: "MS Sans Serif" 8 pt (height -11 at 96 dpi), default character set. Where the font
// is missing, Windows maps the name to its substitute.
FontHandle createFormFont(const Dpi& dpi);

}  // namespace winapp
