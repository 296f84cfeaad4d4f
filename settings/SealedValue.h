#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/MachineSeal.h"

namespace settings {

// A setting's value sealed for this machine is written "dpapi:" and the sealed bytes in Base64, without
// quotes; any other value, a quoted one too, is the setting itself. This is a step on the value, after
// the ini file has been read.
inline constexpr std::string_view kSealedValuePrefix = "dpapi:";

// Whether a value the file gives (`quoted` as IniFile::quoted() tells) is a sealed one.
inline bool isSealedValue(std::string_view value, bool quoted) {
  return !quoted && value.starts_with(kSealedValuePrefix);
}

// A sealed value that cannot be used here; the text names the setting and says why, never its value.
class SealedValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `secret` sealed for this machine, in the form above, for every account of it or only the one that
// runs this. Throws platform::SealError where the platform cannot seal.
std::string sealedValue(std::string_view secret, platform::SealScope scope);

// The setting `key` (named in messages) as the program uses it: a sealed value (isSealedValue())
// unsealed, any other value as it is. Throws SealedValueError for a sealed value that does not unseal here:
// sealed on another machine or for another account, altered, or on a system that has no such seal.
std::string unsealedValue(std::string_view key, std::string_view value, bool quoted);

}  // namespace settings
