#include "app/ApplicationTitle.h"

#include <QFile>

#include "settings/FrontEndSettings.h"

namespace app {

QString applicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
  if (const auto dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
    name.truncate(dot);
  }
  if (name.isEmpty()) {
    return name;
  }
  // The first character may take two UTF-16 units.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString applicationTitle() {
  return applicationTitle(QFile::decodeName(QByteArray::fromStdString(settings::executablePath())));
}

}  // namespace app
