/*
 * Implements the byte-level file operations on POSIX descriptors. Opening wraps the descriptor in
 * a handle that owns it, reads and writes retry after an interrupting signal, and other failures
 * are thrown as an IoError built from errno through the table below. The destructor and the quiet
 * removal drop their errors instead.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "textio/FileHandle.h"
#include "textio/IoError.h"

namespace textio {

std::optional<int> runTimeErrorCode(int systemError) {
  switch (systemError) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 101;
    default:
      return std::nullopt;
  }
}

FileHandle::~FileHandle() {
  if (isOpen()) {
    ::close(static_cast<int>(native_));
  }
}

FileHandle FileHandle::openForReading(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw IoError::fromSystemError(errno);
  }
  // From here the handle owns the descriptor, so the throws below close it while unwinding. errno
  // is read before that, when the exception is built.
  FileHandle file(fd);
  // open(2) lets a folder be opened for reading; the run time refuses it.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw IoError::fromSystemError(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    throw IoError::fromSystemError(EISDIR);
  }
  return file;
}

FileHandle FileHandle::createForWriting(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw IoError::fromSystemError(errno);
  }
  return FileHandle(fd);
}

std::size_t FileHandle::read(char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(native_), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    throw IoError::fromSystemError(errno);
  }
  return static_cast<std::size_t>(n);
}

void FileHandle::write(const char* data, std::size_t size) {
  std::size_t done = 0;
  // The system may take fewer bytes than offered: if 4 of 10 are written, done becomes 4 and the
  // next call offers the remaining 6.
  while (done < size) {
    const ssize_t n = ::write(static_cast<int>(native_), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw IoError::fromSystemError(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void FileHandle::close() {
  if (!isOpen()) {
    return;
  }
  const int fd = static_cast<int>(native_);
  // Cleared before the system call, so that after a failure the destructor does not close the same
  // number again; another open may have received it meanwhile.
  native_ = kInvalid;
  if (::close(fd) != 0) {
    throw IoError::fromSystemError(errno);
  }
}

void replaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw IoError::fromSystemError(errno);
  }
}

void removeFileQuietly(const std::string& name) noexcept {
  ::unlink(name.c_str());
}

}  // namespace textio
