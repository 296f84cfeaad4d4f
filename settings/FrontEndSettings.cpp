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

// Why a setting of the file cannot be used, naming it.
std::string unusableText(std::string_view key, const IniValueError& e) {
  return std::string(key) + " in " + kIniFileName + " cannot be used: " + e.what();
}

// An environment variable that is set wins, even when it is empty: that is how an operator states an
// empty password without touching the file beside the executable. None when neither gives it. Throws
// IniValueError as IniFile::value().
std::optional<std::string> setting(const char* variable, const IniFile& ini, const char* key) {
  if (auto value = platform::environmentVariable(variable)) {
    return value;
  }
  return ini.value(kSection, key);
}

// A setting of the state link's protection: a variable set to empty is not set, so that a stray
// "KRU_STATE_SSLMODE=" cannot cancel the file's verify-full and leave libpq's prefer in force. A value
// of the file that cannot be used is empty, with its problem set unless an earlier one was.
std::string linkSetting(const char* variable, const IniFile& ini, const char* key, std::string& problem) {
  if (auto value = platform::environmentVariable(variable); value && !value->empty()) {
    return *value;
  }
  try {
    return ini.value(kSection, key).value_or(std::string());
  } catch (const IniValueError& e) {
    if (problem.empty()) {
      problem = unusableText(key, e);
    }
    return {};
  }
}

// The password, or its problem when the file's value cannot be used or its sealed value does not unseal
// here.
void readPassword(const PasswordSetting& which, const IniFile& ini, std::string& password,
                  std::string& problem) {
  if (auto value = platform::environmentVariable(which.variable)) {
    password = *value;
    return;
  }
  try {
    password = unsealedValue(which.key, ini.value(kSection, which.key).value_or(std::string()),
                             ini.quoted(kSection, which.key));
  } catch (const IniValueError& e) {
    problem = unusableText(which.key, e);
  } catch (const SealedValueError& e) {
    problem = e.what();
  }
}

// A setting of two values, "on" and "off" as written: its variable when set and not empty, else its key
// in the file, else `value` stays as it was. Anything else leaves `value` as it was and sets the problem
// that refuses the run.
void readSwitch(const PasswordSetting& which, const IniFile& ini, bool& value, std::string& problem) {
  std::optional<std::string> text = platform::environmentVariable(which.variable);
  const bool fromEnvironment = text && !text->empty();
  if (!fromEnvironment) {
    try {
      text = ini.value(kSection, which.key);
    } catch (const IniValueError& e) {
      problem = unusableText(which.key, e);
      return;
    }
  }
  if (!text) {
    return;
  }
  if (*text == "on" || *text == "off") {
    value = *text == "on";
    return;
  }
  problem =
      std::string("The setting ") + which.key +
      (fromEnvironment ? std::string(" (") + which.variable + ")" : std::string(" of RaduzizoKRU.ini")) +
      " is \"" + *text + "\": it must be on or off";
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
  result.StateSslMode = linkSetting("KRU_STATE_SSLMODE", ini, "StateSslMode", result.StateSslProblem);
  result.StateSslRootCert =
      linkSetting("KRU_STATE_SSLROOTCERT", ini, "StateSslRootCert", result.StateSslProblem);
  if (!result.StateSslRootCert.empty() && !std::filesystem::path(result.StateSslRootCert).has_root_path()) {
    result.StateSslRootCert = directory + result.StateSslRootCert;
  }
  readSwitch(kJournal, ini, result.Journal, result.JournalProblem);
  readSwitch(kPipeline, ini, result.Pipeline, result.PipelineProblem);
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
    std::string value;
    try {
      value = ini.value(kSection, which.key).value_or(std::string());
    } catch (const IniValueError&) {
      // Not used, so not a password in the clear either; its connect says why.
    }
    fromFile = fromFile || (!platform::environmentVariable(which.variable) && !value.empty() &&
                            !isSealedValue(value, ini.quoted(kSection, which.key)));
  }
  if (!fromFile || !platform::othersMayAccess(fileName)) {
    return {};
  }
  return "warning: " + fileName +
         " holds a password and group or others may access it; permissions should be u=rw (0600) or less";
}

bool protectPassword(const std::string& directory, std::string_view key, std::string_view password,
                     platform::SealScope scope) {
  const bool sealed = platform::machineSealAvailable();
  writeSetting(directory + kIniFileName, key, sealed ? sealedValue(password, scope) : iniValueText(password));
  return sealed;
}

bool givenNowhere(const PasswordSetting& which, const std::string& directory) {
  try {
    return !setting(which.variable, IniFile::read(directory + kIniFileName), which.key).has_value();
  } catch (const IniValueError&) {
    return false;  // given, in a form its connect refuses
  }
}

std::string settingsFileNote(const std::string& directory) {
  return "settings file " + directory + kIniFileName + ": " +
         IniFile::read(directory + kIniFileName).readAs();
}

}  // namespace settings
