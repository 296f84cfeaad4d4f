#pragma once

#include <string>
#include <string_view>

// SHA-256 as the system computes it, one implementation per platform: Windows' CNG (Sha256Win32.cpp),
// libcrypto on Linux (Sha256Posix.cpp).
namespace platform {

// The digest of `bytes` as 64 lower-case hexadecimal digits. Throws std::runtime_error when the system
// cannot compute it (no SHA-256 provider), which no correct installation gives.
std::string sha256Hex(std::string_view bytes);

}  // namespace platform
