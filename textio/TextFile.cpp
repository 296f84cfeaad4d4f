#include "textio/TextFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "textio/IoError.h"

namespace textio {
namespace {

constexpr char kEndOfFileMark = 26;
// What Notepad writes before the text of a file saved as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool endsLineText(char c) {
  return c == '\n' || c == '\r' || c == kEndOfFileMark;
}

}  // namespace

TextFile::~TextFile() {
  try {
    close();
  } catch (...) {
    // Nothing can report a failure from here; close() has released the file in any case.
  }
}

void TextFile::bind(std::string name) {
  close();
  name_ = std::move(name);
}

void TextFile::openForReading() {
  close();
  file_ = FileHandle::openForReading(name_);
  mode_ = Mode::Reading;
  bufferStart_ = 0;
  atFileStart_ = true;
}

void TextFile::createForWriting() {
  close();
  file_ = FileHandle::createForWriting(name_);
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
  std::size_t n = file_.read(buffer_.data(), buffer_.size());
  bufferStart_ += end_;
  pos_ = 0;
  if (atFileStart_) {
    atFileStart_ = false;
    // A short first read must not split the mark: read on until it is whole or ruled out.
    while (n > 0 && n < kByteOrderMark.size() && kByteOrderMark.starts_with({buffer_.data(), n})) {
      const std::size_t more = file_.read(buffer_.data() + n, buffer_.size() - n);
      if (more == 0) {
        break;
      }
      n += more;
    }
    if (std::string_view(buffer_.data(), n).starts_with(kByteOrderMark)) {
      pos_ = kByteOrderMark.size();
    }
  }
  end_ = n;
  if (n == 0) {
    endOfFile_ = true;
    return false;
  }
  if (pos_ == end_) {
    return fillBuffer();  // the buffer held the mark and nothing after it
  }
  return true;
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
  if (text.size() < kBufferSize - end_) {
    std::memcpy(buffer_.data() + end_, text.data(), text.size());
    end_ += text.size();
    return;
  }
  // A text that fills the buffer goes to the system whole, after what the buffer holds: a record of many
  // megabytes then takes two writes, not one per 128 bytes.
  if (end_ > 0) {
    flushBuffer();
  }
  file_.write(text.data(), text.size());
}

void TextFile::writeLineEnd() {
  write("\r\n");
  if (end_ > 0) {
    flushBuffer();
  }
}

void TextFile::flushBuffer() {
  const std::size_t size = end_;
  // A failed write loses what the buffer held, so a later close does not report it again.
  end_ = 0;
  file_.write(buffer_.data(), size);
}

void TextFile::close() {
  if (mode_ == Mode::Closed) {
    return;
  }
  const bool writing = mode_ == Mode::Writing;
  mode_ = Mode::Closed;
  pos_ = 0;
  endOfFile_ = false;
  atFileStart_ = false;
  if (writing) {
    try {
      flushBuffer();
    } catch (...) {
      file_ = FileHandle();  // released without a second error: the write's is the one to report
      throw;
    }
  }
  end_ = 0;
  file_.close();
}

}  // namespace textio
