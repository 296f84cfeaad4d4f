#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/FileHandle.h"

namespace textio {

// A text file as the run time offers it: bind a name, then either open it for reading or create it for
// writing. Reads and writes go through a 128-byte buffer; a line end written hands what the buffer holds
// to the operating system, so a line once ended survives the program being killed. A text written that
// does not fit in the rest of the buffer goes to the system at once, whole, after what the buffer held.
// Every failing operation throws IoError.
//
// Lines: a line ends at LF, a CR right before the LF belongs to the line end and any other CR is dropped.
// Byte 26 where a line would begin ends the file; inside a line it ends the line's text and the rest of
// that physical line is skipped. A UTF-8 byte order mark (EF BB BF) as the file's first three bytes is
// skipped; anywhere else it is text like any other bytes. Bytes are passed through unchanged.
//
// Using a file in the wrong state throws the run time's codes: 103 when it is not open, 104 reading a
// file open for writing, 105 writing a file open for reading.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // closes without throwing; unwritten buffer contents are written out if possible
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the file name; an open file is closed first.
  void bind(std::string name);
  // Opens the bound file for reading; others may read and write it meanwhile. A folder gives 5 ("File
  // access denied"). An open file is closed first. Names are UTF-8.
  void openForReading();
  // Creates the bound file for writing, emptying an existing one; others may read it meanwhile. An open
  // file is closed first.
  void createForWriting();

  // True when no more lines can be read. Only for a file open for reading.
  bool atEnd();
  // Reads the next line without its line end; at the end of the file it returns an empty line. The line
  // may be of any length.
  std::string readLine();
  // Bytes of the file taken so far by the lines read and the end tests, line ends included; 0 once
  // opened. Only for a file open for reading.
  std::uint64_t bytesRead() const noexcept { return bufferStart_ + pos_; }

  // Only for a file open for writing. A failed write throws and loses what the buffer held, so a later
  // close does not report the same failure again. Costs O(size): a long text is one write of its own.
  void write(std::string_view text);
  // CR LF, then what the buffer holds goes to the operating system. A CR LF inside a text given to
  // write() does not: a log record that spans several lines is on disk once its own line end is written.
  void writeLineEnd();

  // Writes out what the buffer holds and closes the file. Closing a file that is not open (never opened,
  // or closed already) does nothing, so error paths may close every file they might have opened. When
  // writing out the buffer or closing fails, the error is thrown and the file is closed all the same.
  void close();
  bool isOpen() const noexcept { return mode_ != Mode::Closed; }

  const std::string& name() const noexcept { return name_; }

 private:
  enum class Mode { Closed, Reading, Writing };
  static constexpr std::size_t kBufferSize = 128;

  void requireMode(Mode wanted) const;
  bool fillBuffer();  // false at the end of the file
  void flushBuffer();

  std::string name_;
  FileHandle file_;
  Mode mode_ = Mode::Closed;
  std::array<char, kBufferSize> buffer_{};
  std::size_t pos_ = 0;            // reading: next byte of the buffer
  std::size_t end_ = 0;            // bytes held by the buffer
  std::uint64_t bufferStart_ = 0;  // reading: the file offset of the buffer's first byte
  bool endOfFile_ = false;
  bool atFileStart_ = false;  // reading: nothing read yet, so a byte order mark may come
};

}  // namespace textio
