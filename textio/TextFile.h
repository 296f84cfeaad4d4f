#pragma once

#include <string>
#include <string_view>

namespace textio {

// A text file as the run time offers it: bind a name, then either open it for reading or create it for
// writing. Reads and writes go through a 128-byte buffer. Every failing operation throws IoError.
//
// Lines: a line ends at LF, a CR right before the LF belongs to the line end and any other CR is dropped.
// Byte 26 where a line would begin ends the file; inside a line it ends the line's text and the rest of
// that physical line is skipped. Bytes are passed through unchanged.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // closes without throwing; unwritten buffer contents are written out if possible
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the file name; the file must be closed.
  void bind(std::string name);
  // Opens the bound file for reading; others may read and write it meanwhile.
  void openForReading();
  // Creates the bound file for writing, emptying an existing one; others may read it meanwhile.
  void createForWriting();

  // True when no more lines can be read. Only for a file open for reading.
  bool atEnd();
  // Reads the next line without its line end; at the end of the file it returns an empty line.
  std::string readLine();

  // Only for a file open for writing.
  void write(std::string_view text);
  void writeLineEnd();  // CR LF

  // Writes out what the buffer holds and closes the file. Closing a file that is not open does nothing,
  // so error paths may close every file they might have opened.
  void close();
  bool isOpen() const noexcept;

  const std::string& name() const noexcept { return name_; }

 private:
  // filled in by the implementation
  std::string name_;
};

}  // namespace textio
