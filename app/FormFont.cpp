/*
 * Registers a substitute for the form font's family and builds that font; both share one family
 * name, so the substitution applies.
 */
#include "app/FormFont.h"

namespace app {

namespace {
constexpr const char* kFormFontFamily = "MS Sans Serif";
constexpr int kFormFontPointSize = 8;
}  // namespace

void substituteFormFont() {
  QFont::insertSubstitution(QLatin1String(kFormFontFamily), QStringLiteral("Liberation Sans"));
}

QFont formFont() {
  return QFont(QLatin1String(kFormFontFamily), kFormFontPointSize);
}

}  // namespace app
