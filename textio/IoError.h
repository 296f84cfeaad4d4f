#pragma once

#include <stdexcept>
#include <string>

namespace textio {

// The run time's I/O error: a numeric code and the fixed text that goes with it.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  // The error for a failed system call, from the operating system's error number (errno on Linux,
  // GetLastError() on Windows) as runTimeErrorCode() in FileHandle.h maps it. A number the run time has
  // no code for keeps its value and gets the text "I/O error %d", also where that value is one of the run
  // time's own codes (EIO is 5, which must not read "File access denied").
  static IoError fromSystemError(int systemError);
  int code() const noexcept { return code_; }

 private:
  IoError(int code, const std::string& text);
  int code_;
};

// "File not found" for 2, ..., "I/O error %d" for codes without a text of their own.
std::string ioErrorText(int code);

}  // namespace textio
