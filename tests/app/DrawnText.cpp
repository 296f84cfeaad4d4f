/*
 * Picks text out of a picture by colour, so that a test can compare what a widget shows with the
 * same text drawn alone. shownPixels() takes the picture, areaOfColour() and leftmostInk() find
 * where to look, and inkOf() cuts out the text there. inkOfText() sends its own drawing through
 * inkOf() too, so both sides are reduced alike.
 */
#include "tests/app/DrawnText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace apptest {

namespace {

// Squared, without the root, as distances are only compared with each other.
int distance(QRgb pixel, const QColor& colour) {
  const int red = qRed(pixel) - colour.red();
  const int green = qGreen(pixel) - colour.green();
  const int blue = qBlue(pixel) - colour.blue();
  return red * red + green * green + blue * blue;
}

// A tie counts as background: for black on white, grey 127 is text and grey 128 is not.
bool isText(QRgb pixel, const TextColours& colours) {
  return distance(pixel, colours.text) < distance(pixel, colours.background);
}

}  // namespace

QImage inkOf(const QImage& picture, const QRect& area, const TextColours& colours) {
  const QRect inside = area.intersected(picture.rect());
  QRect ink;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (isText(picture.pixel(x, y), colours)) {
        ink |= QRect(x, y, 1, 1);
      }
    }
  }
  if (ink.isNull()) {
    return {};
  }
  QImage bits(ink.size(), QImage::Format_Mono);
  bits.fill(0);
  for (int y = 0; y < ink.height(); ++y) {
    for (int x = 0; x < ink.width(); ++x) {
      bits.setPixel(x, y, isText(picture.pixel(ink.x() + x, ink.y() + y), colours) ? 1 : 0);
    }
  }
  return bits;
}

QImage inkOfText(const QString& text, const QFont& font, const TextColours& colours) {
  const QFontMetrics metrics(font);
  // Four spare pixels on each side leave room for glyphs that reach past their advance; inkOf()
  // cuts the rest off.
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
  image.fill(colours.background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(colours.text);
  painter.drawText(QPoint(4, 4 + metrics.ascent()), text);
  painter.end();
  return inkOf(image, image.rect(), colours);
}

int leftmostInk(const QImage& picture, const QRect& area, const TextColours& colours) {
  const QRect inside = area.intersected(picture.rect());
  // Columns are the outer loop, so the first hit is the leftmost; x counts from the picture's
  // edge, not the area's.
  for (int x = inside.left(); x <= inside.right(); ++x) {
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      if (isText(picture.pixel(x, y), colours)) {
        return x;
      }
    }
  }
  return -1;
}

QRect areaOfColour(const QImage& picture, const QColor& colour) {
  QRect area;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == colour.rgb()) {
        area |= QRect(x, y, 1, 1);
      }
    }
  }
  return area;
}

QImage shownPixels(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace apptest
