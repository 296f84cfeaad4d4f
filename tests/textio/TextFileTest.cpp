/*
 * Pins down how TextFile splits bytes into lines, when it hands written text to the system, and
 * how it answers wrong use. Reading is tested by storing raw bytes and comparing the lines or
 * offsets that come back. Writing is tested by looking at the file while the log is still open,
 * which shows when the 128-byte buffer is emptied. Failures pass through ioFailure and are
 * compared as code and text. A TextFile is bound to a name, then opened or created, then used.
 */
#include "textio/TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/textio/TextFileTestSupport.h"
#include "textio/IoError.h"

namespace textio {
namespace {

using namespace std::string_literals;
using namespace textiotest;

TEST(TextFileLines, LineRules) {
  const std::string kMark = "\xEF\xBB\xBF";
  // These put the next byte on either side of the buffer's edge: after x127 it is at offset 127,
  // the last of the first 128 bytes, and after x128 at offset 128, the first of the next buffer.
  // The byte order mark counts as three bytes, so the mark and 125 letters also make 128.
  const std::string x127(127, 'x');
  const std::string x128(128, 'x');
  struct Case {
    const char* what;
    // Literals in the table are split after \x1a because a hex escape takes in every hex digit
    // that follows, so "\x1aA" would be one character out of range. The s suffix keeps the bytes
    // after a NUL.
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Byte 26 acts by its place. Where a line would begin it ends the file, whatever follows; once a
  // line has begun it cuts that line and skips to the line end, and reading goes on after it. A
  // dropped CR already counts as a beginning, so "\r\x1aX\nY" gives an empty line and then "Y". A
  // byte order mark at the start does not count, so 26 right after it leaves no lines.
  const Case cases[] = {
      {"empty file", "", {}},
      {"LF line ends", "A\nB\n", {"A", "B"}},
      {"CR LF line ends, last line without a break", "A\r\nB", {"A", "B"}},
      {"blank line at the end", "\r\n\r\n", {"", ""}},
      {"empty lines are kept", "\n\nA\n\n", {"", "", "A", ""}},
      {"lone CR is dropped and the line goes on", "A\rB\r\n", {"AB"}},
      {"CR before CR LF", "A\r\r\nB", {"A", "B"}},
      {"lone CR at the very end", "A\r", {"A"}},
      {"a file of one CR is one empty line", "\r", {""}},
      {"no trimming", " \tA \t\r\n", {" \tA \t"}},
      {"first byte 26",
       "\x1a"
       "A\r\nB\r\n",
       {}},
      {"26 where the next line begins",
       "A\r\n\x1a"
       "B\r\nC\r\n",
       {"A"}},
      {"trailing 26", "A\r\n\x1a", {"A"}},
      {"26 inside a line cuts it and skips the rest of it",
       "AB\x1a"
       "CD\r\nEF\n",
       {"AB", "EF"}},
      {"26 inside the last line",
       "AB\x1a"
       "CD",
       {"AB"}},
      {"26 right after a CR at the line start",
       "\r\x1a"
       "X\nY",
       {"", "Y"}},
      {"26 ending a line's text at the line end", "A\x1a\r\nB", {"A", "B"}},
      {"NUL and high bytes unchanged", "\0\x01\x7f\x80\xc3\xa9\xff\n"s, {"\0\x01\x7f\x80\xc3\xa9\xff"s}},
      {"CR as the last byte of a buffer, LF first of the next", x127 + "\r\nY", {x127, "Y"}},
      {"CR as the last byte of a buffer, text goes on", x127 + "\rZ\nY", {x127 + "Z", "Y"}},
      {"LF as the last byte of a buffer, 26 first of the next",
       x127 + "\n\x1a"
              "Y\n",
       {x127}},
      {"LF as the first byte of a buffer", x128 + "\nY", {x128, "Y"}},
      {"26 as the last byte of a buffer",
       x127 + "\x1a"
              "CD\nY",
       {x127, "Y"}},
      {"skipped rest spanning buffers", "A\x1a" + std::string(300, 'q') + "\r\nB", {"A", "B"}},
      {"line across several buffers with CRs",
       std::string(200, 'a') + "\r" + std::string(200, 'b') + "\r\n",
       {std::string(200, 'a') + std::string(200, 'b')}},
      {"file of exactly one buffer", std::string(126, 'm') + "\r\n", {std::string(126, 'm')}},
      {"byte order mark at the start is skipped", kMark + "A\r\nB", {"A", "B"}},
      {"a file of the mark alone is empty", kMark, {}},
      {"mark, then a blank line", kMark + "\r\n", {""}},
      {"mark, then 26 where the first line would begin",
       kMark + "\x1a"
               "A\n",
       {}},
      {"mark, then a first line that fills the first buffer",
       kMark + std::string(125, 'm') + "\nY",
       {std::string(125, 'm'), "Y"}},
      {"a second mark is text", kMark + kMark + "A", {kMark + "A"}},
      {"mark inside a line is text", "A" + kMark + "B\n", {"A" + kMark + "B"}},
      {"mark at the start of a later line is text", "A\r\n" + kMark + "B", {"A", kMark + "B"}},
      {"the mark's first two bytes are text",
       "\xEF\xBB"
       "A",
       {"\xEF\xBB"
        "A"}},
      {"a UTF-16 mark is text", "\xFF\xFE"s + "A", {"\xFF\xFE"s + "A"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    writeBytes(dir.file("script.sql"), c.bytes);
    EXPECT_EQ(readLines(dir.file("script.sql")), c.lines) << c.what;
  }
}

TEST(TextFileLines, LineOfSeveralMebibytes) {
  std::string huge(6 * 1024 * 1024 + 77, '\0');
  for (std::size_t i = 0; i < huge.size(); ++i) {
    char c = static_cast<char>(i % 251);
    // The values repeat every 251 bytes, which does not line up with 128-byte buffers, so a lost,
    // doubled or swapped buffer would change the text. LF, CR and 26 are replaced because they
    // would end, alter or cut the line.
    huge[i] = (c == '\n' || c == '\r' || c == 26) ? 'z' : c;
  }
  TempDir dir;
  writeBytes(dir.file("big.sql"), huge + "\r\nnext");
  EXPECT_EQ(readLines(dir.file("big.sql")), (std::vector<std::string>{huge, "next"}));
}

TEST(TextFileLines, AtTheEndStaysAtTheEnd) {
  TempDir dir;
  writeBytes(dir.file("one.sql"), "A\r\n");
  TextFile file;
  file.bind(dir.file("one.sql"));
  file.openForReading();
  EXPECT_EQ(file.readLine(), "A");
  EXPECT_TRUE(file.atEnd());
  // Reading past the end gives an empty string and no error, so only atEnd() tells it from a blank
  // line.
  EXPECT_EQ(file.readLine(), "");
  EXPECT_TRUE(file.atEnd());
}

// After each line, the offset of the next one: line ends of every kind, the rest of a line after a byte
// 26, lines across the 128-byte buffer, and a reopened file starting at 0 again.
TEST(TextFileLines, BytesReadIsTheOffsetAfterEachLine) {
  const std::string longLine(300, 'x');
  TempDir dir;
  writeBytes(dir.file("s.sql"), "a\r\nbb\ncc\x1Aignored\r\n" + longLine + "\nlast");
  TextFile file;
  file.bind(dir.file("s.sql"));
  file.openForReading();
  EXPECT_EQ(file.bytesRead(), 0u);
  std::vector<std::uint64_t> offsets;
  while (!file.atEnd()) {
    file.readLine();
    offsets.push_back(file.bytesRead());
  }
  // "a\r\n" ends at 3 and "bb\n" at 6. The third line takes 2 + 1 + 7 + 2 = 12 bytes with its
  // skipped rest, giving 18. The long line adds 301 for 319, and "last" adds 4 for 323.
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{3, 6, 18, 319, 323}));
  // Opened again without a close() in between: reading and counting both start over.
  file.openForReading();
  EXPECT_EQ(file.bytesRead(), 0u);
  EXPECT_EQ(file.readLine(), "a");
  EXPECT_EQ(file.bytesRead(), 3u);
}

TEST(TextFileWrite, LogRecordsByteForByte) {
  struct Record {
    std::string line;
    std::string message;
  };
  // The messages hold line breaks of their own and bytes that are not valid UTF-8. All must pass
  // unchanged; the only bytes added are the CR LF of writeLineEnd.
  const Record records[] = {
      {"insert into t (id) values (1)",
       "SQL Error: Dynamic SQL Error SQL error code = -204 Table unknown T. Error Code: -204. Undefined "
       "name The SQL: insert into t (id) values (1)\r\n; "},
      {"", "SQL Query is empty"},
      {std::string(300, 'v') + "\xc3\xa7\x80\xff",
       "SQL Error: ERROR:  relation \"dbkru.nosuch\" does not exist\nLINE 1: insert\n        ^"},
  };
  std::string expected;
  TempDir dir;
  TextFile log;
  log.bind(dir.file("log.txt"));
  log.createForWriting();
  for (const auto& r : records) {
    log.write(r.line);
    log.write(" - ");
    log.write(r.message);
    log.writeLineEnd();
    expected += r.line + " - " + r.message + "\r\n";
  }
  log.close();
  EXPECT_EQ(readBytes(dir.file("log.txt")), expected);
}

TEST(TextFileWrite, GoesToDiskWhenTheBufferFillsAndAtClose) {
  TempDir dir;
  const std::string path = dir.file("log.txt");
  TextFile log;
  log.bind(path);
  log.createForWriting();
  // 127 bytes fit and are held. One more makes exactly 128, and the buffer goes out at once
  // instead of waiting for the next write. The final "d" is held again until close().
  log.write(std::string(127, 'a'));
  EXPECT_EQ(fs::file_size(pathOf(path)), 0u);
  log.write("b");
  EXPECT_EQ(fs::file_size(pathOf(path)), 128u);
  log.write(std::string(200, 'c'));
  EXPECT_EQ(fs::file_size(pathOf(path)), 328u) << "a text longer than the buffer goes out whole";
  log.write("d");
  EXPECT_EQ(fs::file_size(pathOf(path)), 328u);
  log.close();
  EXPECT_EQ(readBytes(path), std::string(127, 'a') + "b" + std::string(200, 'c') + "d");
}

// Records whose parts end just before, on and just after the buffer's end, or span it many times, with
// the buffer holding nothing, a little or nearly all of it: byte for byte in the file, each record on
// disk at its line end, and nothing still held after a part that did not fit.
TEST(TextFileWrite, RecordsWhosePartsCrossTheBufferEnd) {
  // The separator adds 3 bytes, so with no lead a message of 125 ends exactly on the buffer's end
  // and 126 one byte beyond it. With a lead of 100, 26 bytes end one beyond it.
  const std::size_t sizes[] = {0, 1, 2, 26, 125, 126, 127, 128, 129, 255, 256, 257, 1 << 20};
  TempDir dir;
  const std::string path = dir.file("log.txt");
  TextFile log;
  log.bind(path);
  log.createForWriting();
  std::string expected;
  std::size_t held = 0;
  char fill = 'a';
  for (const std::size_t lead : {0, 1, 100, 127}) {
    for (const std::size_t size : sizes) {
      const std::string line(lead, fill);
      const std::string message(size, static_cast<char>(fill + 1));
      // The message uses the letter after the line's, so bytes written in the wrong order show up.
      // Stopping at 'y' keeps that second letter within 'z'.
      fill = fill == 'y' ? 'a' : static_cast<char>(fill + 1);
      for (const std::string_view part :
           {std::string_view(line), std::string_view(" - "), std::string_view(message)}) {
        log.write(part);
        expected += part;
        // A model of the buffer: a part that leaves the total below 128 is held, otherwise
        // everything held goes out together with the part. For a lead of 100 and a size of 26,
        // held runs 100, 103, then 129, which becomes 0.
        held = held + part.size() < 128 ? held + part.size() : 0;
        // The sums carry over from record to record, so the test stops at the first wrong size
        // instead of repeating it for the rest.
        ASSERT_EQ(fs::file_size(pathOf(path)), expected.size() - held) << lead << " + " << size;
      }
      log.writeLineEnd();
      expected += "\r\n";
      held = 0;
      ASSERT_EQ(readBytes(path), expected) << lead << " + " << size;
    }
  }
  log.close();
  EXPECT_EQ(readBytes(path), expected);
}

// A record whose message holds a line break of its own (a Firebird error's "; " line) is in the file,
// whole, once its own line end is written, while the file is still open; the buffer keeps collecting
// until then.
TEST(TextFileWrite, ALineEndHandsTheBufferToTheSystem) {
  TempDir dir;
  const std::string path = dir.file("log.txt");
  TextFile log;
  log.bind(path);
  log.createForWriting();
  // 62 bytes, well below 128, so only a line end can bring them to disk here.
  const std::string first = "insert into t (id) values (1) - SQL Error: The SQL: insert\r\n; ";
  log.write(first);
  EXPECT_EQ(readBytes(path), "") << "a line break inside a record is no record end";
  log.writeLineEnd();
  EXPECT_EQ(readBytes(path), first + "\r\n");
  const std::string longer(120, 'v');
  log.write(longer);
  EXPECT_EQ(readBytes(path), first + "\r\n");
  // 120 bytes were held; 240 no longer fit, so both parts go out without a line end.
  log.write(longer);
  EXPECT_EQ(readBytes(path), first + "\r\n" + longer + longer);
  log.writeLineEnd();
  EXPECT_EQ(readBytes(path), first + "\r\n" + longer + longer + "\r\n");
  // With nothing held, a line end still writes its own two bytes.
  log.writeLineEnd();
  EXPECT_EQ(readBytes(path), first + "\r\n" + longer + longer + "\r\n\r\n");
  log.close();
  EXPECT_EQ(readBytes(path), first + "\r\n" + longer + longer + "\r\n\r\n");
}

TEST(TextFileWrite, CreateEmptiesAnExistingFile) {
  TempDir dir;
  writeBytes(dir.file("log.txt"), "an older and much longer content\r\n");
  TextFile log;
  log.bind(dir.file("log.txt"));
  log.createForWriting();
  log.write("x");
  log.close();
  EXPECT_EQ(readBytes(dir.file("log.txt")), "x");
}

TEST(TextFileWrite, DestructorWritesOutTheBuffer) {
  TempDir dir;
  {
    TextFile log;
    log.bind(dir.file("log.txt"));
    log.createForWriting();
    log.write("pending");
  }
  EXPECT_EQ(readBytes(dir.file("log.txt")), "pending");
}

TEST(TextFileState, CloseOfAFileNotOpenDoesNothing) {
  TempDir dir;
  TextFile never;
  EXPECT_EQ(ioFailure([&] { never.close(); }), "no error");
  writeBytes(dir.file("a.sql"), "A");
  TextFile twice;
  twice.bind(dir.file("a.sql"));
  twice.openForReading();
  twice.close();
  EXPECT_FALSE(twice.isOpen());
  EXPECT_EQ(ioFailure([&] { twice.close(); }), "no error");
}

// 103 stands for a file that is not open, 105 for writing to one opened for reading, and 104 for
// reading from one created for writing.
TEST(TextFileState, WrongStateGivesRunTimeCodes) {
  TempDir dir;
  writeBytes(dir.file("a.sql"), "A");
  TextFile closed;
  EXPECT_EQ(ioFailure([&] { closed.atEnd(); }), "103 I/O error 103");
  EXPECT_EQ(ioFailure([&] { closed.write("x"); }), "103 I/O error 103");
  TextFile reading;
  reading.bind(dir.file("a.sql"));
  reading.openForReading();
  EXPECT_EQ(ioFailure([&] { reading.write("x"); }), "105 I/O error 105");
  TextFile writing;
  writing.bind(dir.file("b.txt"));
  writing.createForWriting();
  EXPECT_EQ(ioFailure([&] { writing.readLine(); }), "104 I/O error 104");
}

// The failures that read the same on every platform; the others are in the platform's own suite.
TEST(TextFileErrors, OpenAndCreateFailures) {
  TempDir dir;
  writeBytes(dir.file("plain.txt"), "A");
  fs::create_directory(pathOf(dir.file("folder")));
  enum Op { Read, Create };
  struct Case {
    const char* what;
    Op op;
    std::string name;
    std::string failure;
  };
  // The missing file lies in a folder that exists. A missing folder gives code 2 on Linux but 3 on
  // Windows, so that case is left to the platform suites.
  const Case cases[] = {
      {"missing file", Read, dir.file("insert_KRU.sql"), "2 File not found"},
      {"folder opened for reading", Read, dir.file("folder"), "5 File access denied"},
      {"folder created for writing", Create, dir.file("folder"), "5 File access denied"},
  };
  for (const auto& c : cases) {
    TextFile file;
    file.bind(c.name);
    EXPECT_EQ(ioFailure([&] { c.op == Read ? file.openForReading() : file.createForWriting(); }), c.failure)
        << c.what;
    EXPECT_FALSE(file.isOpen()) << c.what;
  }
}

}  // namespace
}  // namespace textio
