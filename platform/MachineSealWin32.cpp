/*
 * Seals and unseals secrets with DPAPI. Both directions take the same path: input() wraps the
 * caller's bytes, the system call fills a LocalBlob, and bytes() copies the result into the
 * returned string before the LocalBlob's destructor wipes and frees the system's buffer. A failed
 * call becomes a SealError.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include <limits>
#include <memory>

#include "platform/MachineSeal.h"
#include "platform/SystemMessage.h"

namespace platform {

namespace {

// The output of CryptProtectData / CryptUnprotectData, wiped and freed when it goes.
struct LocalBlob {
  DATA_BLOB blob{};
  LocalBlob() = default;
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  ~LocalBlob() {
    if (blob.pbData != nullptr) {
      ::SecureZeroMemory(blob.pbData, blob.cbData);
      ::LocalFree(blob.pbData);
    }
  }
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData); }
};

// Points at the caller's bytes without copying them, so they must outlive the system call. The
// const_cast is there because DATA_BLOB has no const form; the calls only read their input.
DATA_BLOB input(std::string_view bytes) {
  // The length field has 32 bits: 4294967301 bytes would be passed on as 5.
  if (bytes.size() > std::numeric_limits<DWORD>::max()) {
    throw SealError("too long to seal");
  }
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string systemError(const char* call) {
  return std::string(call) + " failed: " + windowsErrorText(::GetLastError());
}

}  // namespace

bool machineSealAvailable() noexcept {
  return true;
}

std::string sealForMachine(std::string_view secret, SealScope scope) {
  DATA_BLOB in = input(secret);
  LocalBlob out;
  const DWORD scopeFlag = scope == SealScope::Machine ? CRYPTPROTECT_LOCAL_MACHINE : 0;
  // With UI forbidden, the call fails instead of waiting for a prompt.
  if (!::CryptProtectData(&in, L"RaduzizoKRU", nullptr, nullptr, nullptr,
                          scopeFlag | CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
    throw SealError(systemError("CryptProtectData"));
  }
  return out.bytes();
}

std::string unsealForMachine(std::string_view sealed) {
  DATA_BLOB in = input(sealed);
  LocalBlob out;
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
    throw SealError(systemError("CryptUnprotectData"));
  }
  return out.bytes();
}

}  // namespace platform
