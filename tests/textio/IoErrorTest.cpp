/*
 * Checks the two mappings behind IoError: from a run-time code to its text, and from a system
 * error number to a run-time code. Both tests walk a table and tag a failure with the number
 * looked up. A code without a fixed text reads as "I/O error" and its number.
 */
#include "textio/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace textio {
namespace {

TEST(IoErrorText, FixedTextsAndNumberedRest) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {32, "I/O error 32"},
      {103, "I/O error 103"},
      {0, "I/O error 0"},
      {-1, "I/O error -1"},
  };
  // The free function and what() of an error built from the same code must give the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(ioErrorText(c.code), c.text) << "code " << c.code;
    IoError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_STREQ(error.what(), c.text);
  }
}

TEST(IoErrorFromSystemError, MapsSystemErrorsToRunTimeCodes) {
  struct Case {
    int err;
    int code;
    // A std::string, because the unmapped rows build their text from the platform's own errno
    // value.
    std::string text;
  };
  const Case cases[] = {
      {ENOENT, 2, "File not found"},
      {ENOTDIR, 3, "Invalid filename"},
      {ENAMETOOLONG, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"},
      {ENFILE, 4, "Too many open files"},
      {EACCES, 5, "File access denied"},
      {EPERM, 5, "File access denied"},
      {EROFS, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},
      {ENOSPC, 101, "Disk full"},
      {EDQUOT, 101, "Disk full"},
      // Unmapped values keep their number, even where it equals one of the run time's codes.
      {EIO, EIO, "I/O error " + std::to_string(EIO)},
      {EBADF, EBADF, "I/O error " + std::to_string(EBADF)},
      {EFBIG, EFBIG, "I/O error " + std::to_string(EFBIG)},
  };
  for (const auto& c : cases) {
    IoError error = IoError::fromSystemError(c.err);
    EXPECT_EQ(error.code(), c.code) << "errno " << c.err;
    EXPECT_EQ(error.what(), c.text) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace textio
