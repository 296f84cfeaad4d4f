// The machine lock on Linux: an flock on a file in /tmp, which every user of the machine can open. The
// file stays when the lock goes; only the lock, which the kernel drops with the last descriptor, counts.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/MachineLock.h"

namespace platform {

struct MachineLock::Held {
  explicit Held(int descriptor) : fd(descriptor) {}
  ~Held() { ::close(fd); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  int fd;
};

namespace {

// Opens the lock's file, creating it readable for everyone. A file of another user in the sticky /tmp
// cannot be opened with O_CREAT where the system protects such files, so an existing one is opened
// without it. Symbolic links are not followed.
int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    throw MachineLockError("The lock " + path + " cannot be opened: " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

std::string MachineLock::location(const std::string& name) {
  return "/tmp/raduzizokru-" + machineLockName(name) + ".lock";
}

std::optional<MachineLock> MachineLock::tryTake(const std::string& name) {
  const std::string path = location(name);
  auto held = std::make_unique<Held>(openLockFile(path));
  while (::flock(held->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return std::nullopt;
    }
    if (errno != EINTR) {
      throw MachineLockError("The lock " + path + " cannot be taken: " + std::strerror(errno));
    }
  }
  return MachineLock(std::move(held));
}

MachineLock::MachineLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
MachineLock::MachineLock(MachineLock&&) noexcept = default;
MachineLock& MachineLock::operator=(MachineLock&&) noexcept = default;
MachineLock::~MachineLock() = default;

}  // namespace platform
