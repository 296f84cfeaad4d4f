/*
 * Refuses to seal or unseal: both calls throw SealError with one shared text, and
 * machineSealAvailable() lets a caller find out beforehand.
 */
#include "platform/MachineSeal.h"

namespace platform {

namespace {

constexpr const char* kNoStore = "this system has no store that seals secrets for the machine";

}  // namespace

bool machineSealAvailable() noexcept {
  return false;
}

std::string sealForMachine(std::string_view, SealScope) {
  throw SealError(kNoStore);
}

std::string unsealForMachine(std::string_view) {
  throw SealError(kNoStore);
}

}  // namespace platform
