// A file written whole: a reader finds the old content or all of the new, and a failed write changes
// nothing and leaves no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/textio/TextFileTestSupport.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace {

using textiotest::pathOf;
using textiotest::readBytes;
using textiotest::TempDir;
using textiotest::writeBytes;

TEST(WholeFile, ReplacesTheOldContentAndLeavesNoTemporaryFile) {
  const TempDir dir;
  const std::string report = dir.file("r\xc3\xa9port.json");
  textio::writeWholeFile(report, "first\r\n");
  EXPECT_EQ(readBytes(report), "first\r\n");
  textio::writeWholeFile(report, std::string("second\0\x1a", 8));
  EXPECT_EQ(readBytes(report), std::string("second\0\x1a", 8));
  textio::writeWholeFile(report, "");
  EXPECT_EQ(readBytes(report), "");
  EXPECT_FALSE(std::filesystem::exists(pathOf(report + ".tmp")));
}

TEST(WholeFile, AFailedWriteKeepsTheOldFile) {
  const TempDir dir;
  try {
    textio::writeWholeFile(dir.file("missing/report.json"), "x");
    ADD_FAILURE() << "a missing folder was written into";
  } catch (const textio::IoError& e) {
    EXPECT_TRUE(e.code() == 2 || e.code() == 3) << e.what();
  }
  // A folder where the file should be: the temporary file is written, the rename fails and it goes.
  const std::string folder = dir.file("taken");
  std::filesystem::create_directory(pathOf(folder));
  writeBytes(dir.file("taken/inside"), "kept");
  EXPECT_THROW(textio::writeWholeFile(folder, "new"), textio::IoError);
  EXPECT_EQ(readBytes(dir.file("taken/inside")), "kept");
  EXPECT_FALSE(std::filesystem::exists(pathOf(folder + ".tmp")));
}

}  // namespace
