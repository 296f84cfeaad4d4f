/*
 * Reads the screen's vertical dots per inch and makes the form font at a matching pixel height.
 */
#include "winapp/FormFont.h"

namespace winapp {

namespace {
constexpr int kFormFontPoints = 8;
constexpr int kPointsPerInch = 72;
}  // namespace

Dpi Dpi::ofScreen() noexcept {
  const HDC screen = GetDC(nullptr);
  const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return Dpi(dotsPerInch);
}

FontHandle createFormFont(const Dpi& dpi) {
  LOGFONTW font{};
  // Negative, to ask for the character height without internal leading: at 120 dpi, 8 * 120 / 72 =
  // 13.3 gives -13.
  font.lfHeight = -MulDiv(kFormFontPoints, dpi.dotsPerInch(), kPointsPerInch);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  return FontHandle(CreateFontIndirectW(&font));
}

}  // namespace winapp
