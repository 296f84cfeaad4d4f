// The machine lock on Windows: a named mutex in the Global namespace, seen by every session of the
// machine. The system abandons a mutex whose owner ended without releasing it, and the next taker gets
// it; the object itself goes with its last handle.

#include <windows.h>

#include "platform/MachineLock.h"
#include "platform/SystemMessage.h"
#include "platform/Utf16.h"

namespace platform {

struct MachineLock::Held {
  explicit Held(HANDLE mutex) : handle(mutex) {}
  ~Held() {
    ReleaseMutex(handle);
    CloseHandle(handle);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  HANDLE handle;
};

std::string MachineLock::location(const std::string& name) {
  return "Global\\RaduzizoKRU-" + machineLockName(name);
}

std::optional<MachineLock> MachineLock::tryTake(const std::string& name) {
  const std::string mutexName = location(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, toUtf16(mutexName).c_str());
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    // Made by another account, whose run holds it: it exists only while some process has it open.
    if (error == ERROR_ACCESS_DENIED) {
      return std::nullopt;
    }
    throw MachineLockError("The lock " + mutexName + " cannot be opened: " + windowsErrorText(error));
  }
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    return MachineLock(std::make_unique<Held>(mutex));
  }
  const DWORD error = GetLastError();
  CloseHandle(mutex);
  if (waited == WAIT_TIMEOUT) {
    return std::nullopt;
  }
  throw MachineLockError("The lock " + mutexName + " cannot be taken: " + windowsErrorText(error));
}

MachineLock::MachineLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
MachineLock::MachineLock(MachineLock&&) noexcept = default;
MachineLock& MachineLock::operator=(MachineLock&&) noexcept = default;
MachineLock::~MachineLock() = default;

}  // namespace platform
