#include "settings/FrontEndSettings.h"

#include <filesystem>
#include <optional>

#include "platform/MachineSeal.h"
#include "platform/PrivateFile.h"
#include "settings/IniFile.h"
#include "settings/SealedValue.h"
#include "settings/SettingsWriter.h"

namespace settings {
namespace {

constexpr const char* kIniFileName = "RaduzizoKRU.ini";
constexpr const char* kSection = "Settings";

// An environment variable that is set wins, even when it is empty: that is how an operator states an
// empty password without touching the file beside the executable. None when neither gives it.
std::optional<std::string> setting(const char* variable, const IniFile& ini, const char* key) {
  if (auto value = platform::environmentVariable(variable)) {
    return value;
  }
  return ini.value(kSection, key);
}

// The password, or its problem when the file's sealed value does not unseal here.
void readPassword(const PasswordSetting& which, const IniFile& ini, std::string& password,
                  std::string& problem) {
  if (auto value = platform::environmentVariable(which.variable)) {
    password = *value;
    return;
  }
  try {
    password = unsealedValue(which.key, ini.value(kSection, which.key).value_or(std::string()));
  } catch (const SealedValueError& e) {
    problem = e.what();
  }
}

// The journal setting: KRU_JOURNAL when it is set and not empty, else Journal in the file. "on" or "off"
// as written; anything else leaves the journal off with the problem that refuses the run.
void readJournal(const IniFile& ini, bool& journal, std::string& problem) {
  std::optional<std::string> value = platform::environmentVariable(kJournal.variable);
  const bool fromEnvironment = value && !value->empty();
  if (!fromEnvironment) {
    value = ini.value(kSection, kJournal.key);
  }
  if (!value) {
    return;
  }
  if (*value == "on" || *value == "off") {
    journal = *value == "on";
    return;
  }
  problem = std::string("The setting Journal") +
            (fromEnvironment ? " (KRU_JOURNAL)" : " of RaduzizoKRU.ini") + " is \"" + *value +
            "\": it must be on or off";
}

}  // namespace

std::string executableDirectory() {
  // Windows takes '/' as a separator too; on Linux a '\' is part of a name.
  constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';
  const std::string path = platform::executablePath();
  return path.substr(0, (kBackslashSeparates ? path.find_last_of("\\/") : path.find_last_of('/')) + 1);
}

engine::EngineSettings readEngineSettings(const std::string& directory) {
  const IniFile ini = IniFile::read(directory + kIniFileName);
  engine::EngineSettings result;
  readPassword(kLocalPassword, ini, result.LocalPassword, result.LocalPasswordProblem);
  readPassword(kStatePassword, ini, result.StatePassword, result.StatePasswordProblem);
  result.StateSslMode = setting("KRU_STATE_SSLMODE", ini, "StateSslMode").value_or(std::string());
  result.StateSslRootCert = setting("KRU_STATE_SSLROOTCERT", ini, "StateSslRootCert").value_or(std::string());
  if (!result.StateSslRootCert.empty() && !std::filesystem::path(result.StateSslRootCert).has_root_path()) {
    result.StateSslRootCert = directory + result.StateSslRootCert;
  }
  readJournal(ini, result.Journal, result.JournalProblem);
  result.ScriptDirectory = directory;
  return result;
}

engine::EngineSettings readEngineSettings() {
  return readEngineSettings(executableDirectory());
}

std::string passwordFileWarning(const std::string& directory) {
  const std::string fileName = directory + kIniFileName;
  const IniFile ini = IniFile::read(fileName);
  // A sealed value is no password in the clear.
  bool fromFile = false;
  for (const PasswordSetting& which : {kLocalPassword, kStatePassword}) {
    const std::string value = ini.value(kSection, which.key).value_or(std::string());
    fromFile = fromFile || (!platform::environmentVariable(which.variable) && !value.empty() &&
                            !value.starts_with(kSealedValuePrefix));
  }
  if (!fromFile || !platform::othersMayAccess(fileName)) {
    return {};
  }
  return "warning: " + fileName +
         " holds a password and group or others may access it; permissions should be u=rw (0600) or less";
}

bool protectPassword(const std::string& directory, std::string_view key, std::string_view password) {
  const bool sealed = platform::machineSealAvailable();
  writeSetting(directory + kIniFileName, key, sealed ? sealedValue(password) : iniValueText(password));
  return sealed;
}

bool givenNowhere(const PasswordSetting& which, const std::string& directory) {
  return !setting(which.variable, IniFile::read(directory + kIniFileName), which.key).has_value();
}

}  // namespace settings
