#pragma once

#include <stdexcept>
#include <string>

namespace textio {

// The run time's I/O error: a numeric code and the fixed text that goes with it.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// "File not found" for 2, ..., "I/O error %d" for codes without a text of their own.
std::string ioErrorText(int code);

// The run time's code for a system errno value.
int ioCodeFromErrno(int err);

}  // namespace textio
