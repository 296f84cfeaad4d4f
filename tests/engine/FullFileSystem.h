#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/TmpfsMount.h"

namespace enginetest {

// A small tmpfs mounted over a new folder and filled up, so that writing out a file's buffer fails with
// "Disk full". The files named are created empty before it fills. Needs the right to mount; failure()
// says why when that is missing.
class FullFileSystem {
 public:
  FullFileSystem(std::string dir, std::initializer_list<const char*> emptyFiles)
      : mount_(std::move(dir), 0, "size=64k") {
    if (!mount_.failure().empty()) {
      failure_ = mount_.failure();
      return;
    }
    for (const char* name : emptyFiles) {
      ::close(::open(mount_.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    }
    const int filler = ::open(mount_.file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    if (errno != ENOSPC) {
      failure_ = std::string("filling the tmpfs: ") + std::strerror(errno);
    }
    ::close(filler);
  }

  const std::string& failure() const { return failure_; }
  const std::string& path() const { return mount_.path(); }

 private:
  testsupport::TmpfsMount mount_;
  std::string failure_;
};

}  // namespace enginetest
