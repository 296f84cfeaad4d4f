#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <limits>
#include <stdexcept>

#include "platform/HexDigits.h"
#include "platform/Sha256.h"

namespace platform {

namespace {

constexpr ULONG kDigestLength = 32;

bool ok(NTSTATUS status) {
  return status >= 0;
}

// The SHA-256 provider, opened once for the process and kept: opening it costs more than a line's hash.
BCRYPT_ALG_HANDLE provider() {
  static const BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    return ok(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? opened : nullptr;
  }();
  if (handle == nullptr) {
    throw std::runtime_error("Windows has no SHA-256 provider");
  }
  return handle;
}

// BCryptHash does it in one call from Windows 10 on; Windows 7 and 8 have the hash object's calls only.
using OneCallHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, PUCHAR, ULONG, PUCHAR, ULONG);

OneCallHash oneCallHash() {
  static const OneCallHash function = [] {
    const HMODULE module = ::GetModuleHandleW(L"bcrypt.dll");
    return module != nullptr ? reinterpret_cast<OneCallHash>(
                                   reinterpret_cast<void*>(::GetProcAddress(module, "BCryptHash")))
                             : nullptr;
  }();
  return function;
}

// A hash object, destroyed when it goes.
class HashObject {
 public:
  explicit HashObject(BCRYPT_ALG_HANDLE algorithm) {
    if (!ok(::BCryptCreateHash(algorithm, &handle_, nullptr, 0, nullptr, 0, 0))) {
      throw std::runtime_error("Windows cannot start a SHA-256 hash");
    }
  }
  ~HashObject() { ::BCryptDestroyHash(handle_); }
  HashObject(const HashObject&) = delete;
  HashObject& operator=(const HashObject&) = delete;
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<ULONG>::max()) {
    throw std::runtime_error("too many bytes for one SHA-256 call");
  }
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  const auto length = static_cast<ULONG>(bytes.size());
  UCHAR digest[kDigestLength];
  bool hashed = false;
  if (const OneCallHash hash = oneCallHash()) {
    hashed = ok(hash(provider(), nullptr, 0, input, length, digest, kDigestLength));
  } else {
    const HashObject object(provider());
    hashed = ok(::BCryptHashData(object.get(), input, length, 0)) &&
             ok(::BCryptFinishHash(object.get(), digest, kDigestLength, 0));
  }
  if (!hashed) {
    throw std::runtime_error("Windows cannot compute SHA-256");
  }
  return hexDigits(digest, kDigestLength);
}

}  // namespace platform
