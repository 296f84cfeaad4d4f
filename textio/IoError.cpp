#include "textio/IoError.h"

#include <cerrno>
#include <optional>

namespace textio {
namespace {

std::optional<int> mappedCode(int err) {
  switch (err) {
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

std::string numberedText(int code) {
  return "I/O error " + std::to_string(code);
}

}  // namespace

IoError::IoError(int code) : IoError(code, ioErrorText(code)) {}

IoError::IoError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

IoError IoError::fromErrno(int err) {
  if (auto code = mappedCode(err)) {
    return IoError(*code);
  }
  return IoError(err, numberedText(err));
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

int ioCodeFromErrno(int err) {
  return mappedCode(err).value_or(err);
}

}  // namespace textio
