#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Secrets sealed for this machine, one implementation per platform (MachineSealWin32.cpp,
// MachineSealPosix.cpp). Windows seals with DPAPI in machine scope: any account on the machine can
// unseal, and the sealed bytes are useless on another machine. Linux has no such store.
namespace platform {

// A secret that could not be sealed or unsealed; the text says why, and never holds the secret.
class SealError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this platform can seal at all; where it cannot, seal() and unseal() throw SealError.
bool machineSealAvailable() noexcept;

// The sealed bytes of `secret`.
std::string sealForMachine(std::string_view secret);

// The secret of bytes that sealForMachine() gave on this machine. Throws SealError for bytes sealed on
// another machine, altered or not sealed at all.
std::string unsealForMachine(std::string_view sealed);

}  // namespace platform
