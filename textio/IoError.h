#pragma once

#include <stdexcept>
#include <string>

namespace textio {

// The run time's I/O error: a numeric code and the fixed text that goes with it.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  // The error for a failed system call. An errno value the run time has no code for keeps its number
  // and gets the text "I/O error %d", also where that number is one of the run time's own codes (EIO is
  // 5, which must not read "File access denied").
  static IoError fromErrno(int err);
  int code() const noexcept { return code_; }

 private:
  IoError(int code, const std::string& text);
  int code_;
};

// "File not found" for 2, ..., "I/O error %d" for codes without a text of their own.
std::string ioErrorText(int code);

// The run time's code for a system errno value; an errno value without a code of its own is returned as
// it is.
int ioCodeFromErrno(int err);

}  // namespace textio
