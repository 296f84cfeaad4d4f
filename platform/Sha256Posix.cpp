/*
 * Hashes the whole input with one libcrypto EVP_Digest call and gives hexDigits just the `length`
 * bytes that call reports.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/HexDigits.h"
#include "platform/Sha256.h"

namespace platform {

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("libcrypto cannot compute SHA-256");
  }
  return hexDigits(digest, length);
}

}  // namespace platform
