#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Secrets sealed for this machine, one implementation per platform (MachineSealWin32.cpp,
// MachineSealPosix.cpp). Windows seals with DPAPI: in machine scope any account on the machine can
// unseal, in account scope only the Windows account that sealed (its logon secrets, on this machine or,
// for a roaming profile, where that profile goes); the sealed bytes are useless elsewhere. Linux has no
// such store.
namespace platform {

// Who may unseal: every account of this machine, or only the account that sealed.
enum class SealScope { Machine, Account };

// A secret that could not be sealed or unsealed; the text says why, and never holds the secret.
class SealError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this platform can seal at all; where it cannot, seal() and unseal() throw SealError.
bool machineSealAvailable() noexcept;

// The sealed bytes of `secret`, for `scope`.
std::string sealForMachine(std::string_view secret, SealScope scope = SealScope::Machine);

// The secret of bytes that sealForMachine() gave on this machine, in either scope (the bytes say which).
// Throws SealError for bytes sealed on another machine or for another account, altered or not sealed at
// all.
std::string unsealForMachine(std::string_view sealed);

}  // namespace platform
