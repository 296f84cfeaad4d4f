#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace enginetest {

// A small tmpfs mounted over a new folder and filled up, so that writing out a file's buffer fails with
// "Disk full". The files named are created empty before it fills. Needs the right to mount; failure()
// says why when that is missing.
class FullFileSystem {
 public:
  FullFileSystem(std::string dir, std::initializer_list<const char*> emptyFiles) : dir_(std::move(dir)) {
    if (::mkdir(dir_.c_str(), 0755) != 0) {
      failure_ = std::string("mkdir: ") + std::strerror(errno);
      return;
    }
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      failure_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    for (const char* name : emptyFiles) {
      ::close(::open((dir_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    }
    const int filler = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    if (errno != ENOSPC) {
      failure_ = std::string("filling the tmpfs: ") + std::strerror(errno);
    }
    ::close(filler);
  }
  ~FullFileSystem() {
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
  std::string failure_;
  bool mounted_ = false;
};

}  // namespace enginetest
