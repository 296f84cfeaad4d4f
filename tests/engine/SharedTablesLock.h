#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace enginetest {

// The version table's name is fixed, so test processes that each create their own (this suite started
// twice at once, say) would trip over each other on the shared servers. Holders of this lock take turns;
// it is held for one test at a time and released by the system if the process dies.
class SharedTablesLock {
 public:
  SharedTablesLock() : fd_(::open("/tmp/raduzizo-shared-tables.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
      throw std::runtime_error("cannot open the shared tables' lock file");
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        throw std::runtime_error("cannot take the shared tables' lock");
      }
    }
  }
  ~SharedTablesLock() { ::close(fd_); }
  SharedTablesLock(const SharedTablesLock&) = delete;
  SharedTablesLock& operator=(const SharedTablesLock&) = delete;

 private:
  int fd_;
};

}  // namespace enginetest
