#include "settings/FrontEndSettings.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdlib>
#include <filesystem>

namespace settings {

namespace {

constexpr const char* kIniFileName = "RaduzizoKRU.ini";

// An environment variable that is set wins, even when it is empty: that is how an operator states an
// empty password without touching the file beside the executable.
std::string passwordSetting(const char* environmentName, QSettings& ini, const char* key) {
  if (const char* value = std::getenv(environmentName)) {
    return value;
  }
  const QVariant value = ini.value(QStringLiteral("Settings/") + QLatin1String(key));
  // QSettings reads an unquoted value holding a comma as a list of its parts; such a password was meant
  // as one string, so the parts are joined again.
  if (value.typeId() == QMetaType::QStringList) {
    return value.toStringList().join(QLatin1Char(',')).toStdString();
  }
  return value.toString().toStdString();
}

}  // namespace

std::string executablePath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string executableDirectory() {
  return std::filesystem::path(executablePath()).parent_path().string() + '/';
}

engine::EngineSettings readEngineSettings(const std::string& directory) {
  QSettings ini(QString::fromStdString(directory + kIniFileName), QSettings::IniFormat);
  engine::EngineSettings result;
  result.LocalPassword = passwordSetting("KRU_LOCAL_PASSWORD", ini, "LocalPassword");
  result.StatePassword = passwordSetting("KRU_STATE_PASSWORD", ini, "StatePassword");
  result.ScriptDirectory = directory;
  return result;
}

engine::EngineSettings readEngineSettings() {
  return readEngineSettings(executableDirectory());
}

}  // namespace settings
