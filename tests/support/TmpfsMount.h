#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

// A tmpfs mounted over a folder for the length of a test: a small one to fill the disk, or a read-only
// one. Needs the right to mount (root with CAP_SYS_ADMIN); failure() says why when it could not be
// mounted, so that tests can skip with the reason.
class TmpfsMount {
 public:
  TmpfsMount(std::string dir, unsigned long flags, const char* options) : dir_(std::move(dir)) {
    if (::mkdir(dir_.c_str(), 0755) != 0 && errno != EEXIST) {
      failure_ = std::string("mkdir: ") + std::strerror(errno);
    } else if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options) != 0) {
      failure_ = std::string("mount -t tmpfs -o ") + options + " failed: " + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~TmpfsMount() {
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  // Makes the mounted file system read-only from now on; false (with failure() set) when that failed.
  bool remountReadOnly() {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      failure_ = std::string("remount read-only failed: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

  const std::string& failure() const { return failure_; }
  const std::string& path() const { return dir_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string failure_;
  bool mounted_ = false;
};

}  // namespace testsupport
