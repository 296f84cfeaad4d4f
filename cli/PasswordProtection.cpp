/*
 * Stores a password typed or piped in by the operator in the settings file, and words the note on
 * a password given nowhere. protectPassword() goes from folder to reading to checks to storing,
 * and turns each way out into one message and an exit status.
 */
#include "cli/PasswordProtection.h"

#include <exception>

#include "cli/ExitStatus.h"
#include "cli/PasswordInput.h"
#include "settings/FrontEndSettings.h"

namespace cli {

namespace {

// The refusal of --protect-password, which leaves the ini as it was.
int refuseProtection(std::FILE* messages, const char* why) {
  std::fprintf(messages, "raduzizokru-cli: %s; RaduzizoKRU.ini is unchanged\n", why);
  return kExitRefused;
}

}  // namespace

PasswordSource standardInputPassword() {
  return {readPassword, standardInputIsConsole()};
}

int protectPassword(const std::string& key, bool thisAccount, const PasswordSource& source,
                    const std::function<std::string()>& directory, std::FILE* messages) {
  try {
    // Asked first, so that a folder that cannot be found ends the command before a password is
    // typed.
    const std::string folder = directory();
    const std::optional<std::string> password = source.read(key + ": ");
    if (!password) {
      return refuseProtection(messages, "no password given");
    }
    // An empty line would replace the stored password by none.
    if (password->empty()) {
      return refuseProtection(messages, "the password is empty");
    }
    // Input that ends at the second prompt gives none, which differs from the first password and
    // is refused too. Piped input is read once.
    if (source.console && source.read(key + " again: ") != password) {
      return refuseProtection(messages, "the two passwords typed differ");
    }
    const platform::SealScope scope =
        thisAccount ? platform::SealScope::Account : platform::SealScope::Machine;
    // False when the password was stored without a seal, which the message must then say.
    const bool sealed = settings::protectPassword(folder, key, *password, scope);
    // The folder is put straight before the file name, so it must end in a separator.
    std::fprintf(messages, "raduzizokru-cli: %s written into %sRaduzizoKRU.ini, %s\n", key.c_str(),
                 folder.c_str(),
                 !sealed ? "as it is (this system has no machine seal); only the file's owner may read it"
                 : thisAccount ? "sealed for this Windows account on this machine: only it can unseal it"
                               : "sealed for this machine: every account of it can unseal it");
    return kExitDone;
  } catch (const std::exception& e) {
    std::fprintf(messages, "raduzizokru-cli: %s; RaduzizoKRU.ini is unchanged\n", e.what());
    return kExitError;
  }
}

std::string passwordGivenNowhereNote(engine::InstallationType type, const std::string& directory) {
  if (type == engine::InstallationType::None) {
    return {};
  }
  // Every type but None and Local uses the state password.
  const settings::PasswordSetting& setting =
      type == engine::InstallationType::Local ? settings::kLocalPassword : settings::kStatePassword;
  if (!settings::givenNowhere(setting, directory)) {
    return {};
  }
  return std::string("raduzizokru-cli: ") + setting.key + " is empty: " + setting.variable +
         " is not set and RaduzizoKRU.ini beside the program does not give it\n";
}

}  // namespace cli
