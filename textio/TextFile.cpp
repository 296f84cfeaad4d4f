#include "textio/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "textio/IoError.h"

namespace textio {
namespace {

constexpr char kEndOfFileMark = 26;

bool endsLineText(char c) {
  return c == '\n' || c == '\r' || c == kEndOfFileMark;
}

}  // namespace

TextFile::~TextFile() {
  try {
    close();
  } catch (...) {
    // Nothing can report a failure from here; close() has released the descriptor in any case.
  }
}

void TextFile::bind(std::string name) {
  close();
  name_ = std::move(name);
}

void TextFile::openForReading() {
  close();
  int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw IoError::fromErrno(errno);
  }
  fd_ = fd;
  mode_ = Mode::Reading;
  // open(2) lets a folder be opened for reading; the run time refuses it.
  struct stat info {};
  int err = ::fstat(fd_, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (err != 0) {
    releaseDescriptor();
    throw IoError::fromErrno(err);
  }
}

void TextFile::createForWriting() {
  close();
  int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw IoError::fromErrno(errno);
  }
  fd_ = fd;
  mode_ = Mode::Writing;
}

void TextFile::requireMode(Mode wanted) const {
  if (mode_ == wanted) {
    return;
  }
  if (mode_ == Mode::Closed) {
    throw IoError(103);
  }
  throw IoError(wanted == Mode::Reading ? 104 : 105);
}

bool TextFile::fillBuffer() {
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    throw IoError::fromErrno(errno);
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (n == 0) {
    endOfFile_ = true;
  }
  return n > 0;
}

bool TextFile::atEnd() {
  requireMode(Mode::Reading);
  if (endOfFile_) {
    return true;
  }
  if (pos_ == end_ && !fillBuffer()) {
    return true;
  }
  if (buffer_[pos_] == kEndOfFileMark) {
    endOfFile_ = true;
  }
  return endOfFile_;
}

std::string TextFile::readLine() {
  std::string line;
  if (atEnd()) {
    return line;
  }
  bool skippingRest = false;  // after a byte 26 inside the line
  for (;;) {
    if (pos_ == end_ && !fillBuffer()) {
      return line;
    }
    const char* data = buffer_.data();
    const char* begin = data + pos_;
    const char* stop = data + end_;
    if (skippingRest) {
      const char* lf = std::find(begin, stop, '\n');
      pos_ = static_cast<std::size_t>(lf - data);
      if (lf != stop) {
        ++pos_;
        return line;
      }
      continue;
    }
    // Every CR is left out of the text: before an LF it belongs to the line end, elsewhere it is dropped.
    // So no CR needs to wait for the next buffer.
    const char* special = std::find_if(begin, stop, endsLineText);
    line.append(begin, special);
    pos_ = static_cast<std::size_t>(special - data);
    if (special == stop) {
      continue;
    }
    ++pos_;
    if (*special == '\n') {
      return line;
    }
    if (*special == kEndOfFileMark) {
      skippingRest = true;
    }
  }
}

void TextFile::write(std::string_view text) {
  requireMode(Mode::Writing);
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kBufferSize - end_);
    std::memcpy(buffer_.data() + end_, text.data(), n);
    end_ += n;
    text.remove_prefix(n);
    if (end_ == kBufferSize) {
      flushBuffer();
    }
  }
}

void TextFile::writeLineEnd() {
  write("\r\n");
}

void TextFile::flushBuffer() {
  std::size_t done = 0;
  while (done < end_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, end_ - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      int err = errno;
      end_ = 0;
      throw IoError::fromErrno(err);
    }
    done += static_cast<std::size_t>(n);
  }
  end_ = 0;
}

void TextFile::close() {
  if (mode_ == Mode::Closed) {
    return;
  }
  if (mode_ == Mode::Writing) {
    try {
      flushBuffer();
    } catch (...) {
      releaseDescriptor();
      throw;
    }
  }
  int err = releaseDescriptor();
  if (err != 0) {
    throw IoError::fromErrno(err);
  }
}

int TextFile::releaseDescriptor() noexcept {
  int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  mode_ = Mode::Closed;
  pos_ = 0;
  end_ = 0;
  endOfFile_ = false;
  return err;
}

}  // namespace textio
