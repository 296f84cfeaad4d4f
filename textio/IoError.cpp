/*
 * Builds I/O errors from run-time codes or system numbers, the latter translated by the platform's
 * table first.
 */
#include "textio/IoError.h"

#include "textio/FileHandle.h"

namespace textio {
namespace {

std::string numberedText(int code) {
  return "I/O error " + std::to_string(code);
}

}  // namespace

IoError::IoError(int code) : IoError(code, ioErrorText(code)) {}

IoError::IoError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

IoError IoError::fromSystemError(int systemError) {
  if (auto code = runTimeErrorCode(systemError)) {
    return IoError(*code);
  }
  // The two-argument constructor keeps the number from being read as a run-time code: an unmapped
  // 100 gives "I/O error 100", not "Read beyond end of file".
  return IoError(systemError, numberedText(systemError));
}

std::string ioErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return numberedText(code);
  }
}

}  // namespace textio
