#pragma once

#include <cstdio>
#include <string>

namespace clitest {

// A temporary file that a piece of the terminal front end writes to as it would to stdout or stderr,
// and what it wrote, read back.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string result;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      result += static_cast<char>(c);
    }
    return result;
  }

 private:
  std::FILE* file_;
};

}  // namespace clitest
