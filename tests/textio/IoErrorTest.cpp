#include "textio/IoError.h"

#include <gtest/gtest.h>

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
  for (const auto& c : cases) {
    EXPECT_EQ(ioErrorText(c.code), c.text) << "code " << c.code;
    IoError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_STREQ(error.what(), c.text);
  }
}

TEST(IoErrorFromSystemError, UnmappedNumbersKeepTheirValue) {
  // A number that neither platform's table maps (the tables are in each platform's suite).
  const IoError error = IoError::fromSystemError(99999);
  EXPECT_EQ(error.code(), 99999);
  EXPECT_STREQ(error.what(), "I/O error 99999");
}

}  // namespace
}  // namespace textio
