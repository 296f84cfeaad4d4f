#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QFont;
class QString;
class QWidget;

namespace apptest {

// The colours text is drawn in: black on white, or the highlighted text on its highlight.
struct TextColours {
  QColor text = Qt::black;
  QColor background = Qt::white;
};

// Text as an operator reads it off the screen: the pixels nearer the text colour than the background's
// (so neither a highlight nor the other colours count) as a black-and-white image cut to their bounding
// box, so that two drawings of the same text compare equal wherever they were placed. Null when no
// pixel is.
QImage inkOf(const QImage& picture, const QRect& area, const TextColours& colours = {});

// The same for `text` drawn on its own in `font` in those colours.
QImage inkOfText(const QString& text, const QFont& font, const TextColours& colours = {});

// The leftmost column of `area` with a pixel of text, or -1.
int leftmostInk(const QImage& picture, const QRect& area, const TextColours& colours = {});

// The bounding box of the pixels of exactly that colour: a highlight, say.
QRect areaOfColour(const QImage& picture, const QColor& colour);

// What the widget shows on screen, painted as it is now.
QImage shownPixels(QWidget& widget);

}  // namespace apptest
