/*
 * Turns a secret into one line of text, a prefix followed by the Base64 of its sealed bytes, and
 * back. Unsealing passes an unsealed value through unchanged; otherwise a missing seal, bad Base64
 * or a refused unseal becomes a SealedValueError that names the key.
 */
#include "settings/SealedValue.h"

#include <optional>

#include "settings/Base64.h"

namespace settings {

std::string sealedValue(std::string_view secret, platform::SealScope scope) {
  return std::string(kSealedValuePrefix) + toBase64(platform::sealForMachine(secret, scope));
}

std::string unsealedValue(std::string_view key, std::string_view value, bool quoted) {
  if (!isSealedValue(value, quoted)) {
    return std::string(value);
  }
  const std::string cannot = std::string(key) + " in RaduzizoKRU.ini is sealed (\"" +
                             std::string(kSealedValuePrefix) + "\") but cannot be unsealed ";
  // Asked before decoding, so that a system without a seal reports that, even when the text is
  // damaged too.
  if (!platform::machineSealAvailable()) {
    throw SealedValueError(cannot + "on this system, which has no machine seal; write the password there");
  }
  const std::optional<std::string> sealed = fromBase64(value.substr(kSealedValuePrefix.size()));
  if (!sealed) {
    throw SealedValueError(cannot + "here: the text after \"" + std::string(kSealedValuePrefix) +
                           "\" is not Base64");
  }
  try {
    // Only SealError is translated below; another exception type would reach the caller as it is.
    return platform::unsealForMachine(*sealed);
  } catch (const platform::SealError& e) {
    throw SealedValueError(cannot + "on this machine (" + e.what() +
                           "): it was sealed on another machine or for another account, or altered; seal it "
                           "again here with raduzizokru-cli --protect-password");
  }
}

}  // namespace settings
