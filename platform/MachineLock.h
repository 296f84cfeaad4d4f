#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// A lock shared by every process of this machine, one implementation per platform (MachineLockPosix.cpp:
// a file under /tmp locked with flock; MachineLockWin32.cpp: a named mutex in the Global namespace). The
// system drops it with the process that holds it, however that process ends, so a killed holder never
// leaves it behind.
namespace platform {

// A lock that cannot be asked for at all (no such folder, no permission); the text names the lock and
// the system's reason.
class MachineLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MachineLock {
 public:
  // `name`: letters, digits, '.', '-' and '_' only; other bytes are replaced by '_'.
  // Takes the lock when no other holder has it, else nothing; never waits. Throws MachineLockError.
  // Windows: a mutex belongs to the thread that took it, which must be the one that releases it.
  static std::optional<MachineLock> tryTake(const std::string& name);
  // Whether some holder has the lock now; takes nothing that outlives the call. Throws MachineLockError.
  static bool heldElsewhere(const std::string& name);
  // Where the lock lives, as the messages name it (the file, or the mutex's name).
  static std::string location(const std::string& name);

  MachineLock(MachineLock&&) noexcept;
  MachineLock& operator=(MachineLock&&) noexcept;
  ~MachineLock();  // releases the lock; never throws

 private:
  struct Held;
  explicit MachineLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// The name as the lock is made of it: bytes other than letters, digits, '.', '-' and '_' become '_'.
std::string machineLockName(const std::string& name);

}  // namespace platform
