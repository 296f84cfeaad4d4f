#pragma once

#include <string>
#include <string_view>

#include "engine/EngineSettings.h"
#include "platform/MachineSeal.h"
#include "platform/ProcessEnvironment.h"

namespace settings {

// The running executable's directory with a trailing separator: '/' on Linux, '\' on Windows.
std::string executableDirectory();

// The engine's settings as every front end reads them: LocalPassword and StatePassword from the
// environment variables KRU_LOCAL_PASSWORD and KRU_STATE_PASSWORD when set (also when set to empty), else
// from RaduzizoKRU.ini beside the executable (section [Settings], format in IniFile.h); unset means
// empty. A password in the file may be sealed (SealedValue.h); one that does not unseal here, or any
// value the file gives in a form that cannot be used (IniFile.h), is left empty and its problem set, so
// that its connect fails. StateSslMode and StateSslRootCert likewise from KRU_STATE_SSLMODE and
// KRU_STATE_SSLROOTCERT, else from the file, except that a variable set to empty counts as not set for
// these two; a relative root certificate file is taken from the executable's directory. Journal from
// KRU_JOURNAL when it is set and not empty, else from the file: "on" or "off"; any other value sets
// JournalProblem. Pipeline likewise from KRU_PIPELINE, else the file, else on; any other value sets
// PipelineProblem. The script directory is the executable's.
engine::EngineSettings readEngineSettings();

// The same with RaduzizoKRU.ini looked up in `directory` (ending in a separator), which also becomes the
// script directory and the folder of a relative root certificate file.
engine::EngineSettings readEngineSettings(const std::string& directory);

// One of the two password settings: its key in the file and its environment variable.
struct PasswordSetting {
  const char* key;
  const char* variable;
};
inline constexpr PasswordSetting kLocalPassword{"LocalPassword", "KRU_LOCAL_PASSWORD"};
inline constexpr PasswordSetting kStatePassword{"StatePassword", "KRU_STATE_PASSWORD"};
// The journal setting's key and variable, and the state-level link's sending ahead; an empty variable
// counts as not set for these.
inline constexpr PasswordSetting kJournal{"Journal", "KRU_JOURNAL"};
inline constexpr PasswordSetting kPipeline{"Pipeline", "KRU_PIPELINE"};

// True when neither the variable nor RaduzizoKRU.ini in `directory` gives the setting, so that the
// password reads as empty.
bool givenNowhere(const PasswordSetting& which, const std::string& directory);

// For --verbose: which settings file was looked for and how it was read ("settings file
// DIR/RaduzizoKRU.ini: UTF-16 LE"; "not found"; why it was not read or used).
std::string settingsFileNote(const std::string& directory);

// A warning for the terminal, as libpq gives for its password file: non-empty when a password is taken
// in the clear from RaduzizoKRU.ini in `directory` and users other than its owner may access that file.
std::string passwordFileWarning(const std::string& directory);

// Writes `password` as the setting `key` (LocalPassword or StatePassword) into RaduzizoKRU.ini in
// `directory`: sealed for this machine in `scope` where the platform can seal, else as it is in a file
// only its owner may read (SettingsWriter.h keeps the file's other lines and its identity). Returns
// whether it was sealed.
bool protectPassword(const std::string& directory, std::string_view key, std::string_view password,
                     platform::SealScope scope = platform::SealScope::Machine);

}  // namespace settings
