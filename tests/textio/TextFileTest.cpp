#include "textio/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TmpfsMount.h"
#include "textio/IoError.h"

namespace textio {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "textio-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> readLines(const std::string& path) {
  TextFile file;
  file.bind(path);
  file.openForReading();
  std::vector<std::string> lines;
  while (!file.atEnd()) {
    lines.push_back(file.readLine());
  }
  file.close();
  return lines;
}

// "code text" of the IoError the action throws, or what happened instead.
std::string ioFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return std::to_string(e.code()) + " " + e.what();
  }
  return "no error";
}

std::size_t openDescriptorCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(TextFileLines, LineRules) {
  const std::string x127(127, 'x');
  const std::string x128(128, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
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
  EXPECT_EQ(file.readLine(), "");
  EXPECT_TRUE(file.atEnd());
}

TEST(TextFileWrite, LogRecordsByteForByte) {
  struct Record {
    std::string line;
    std::string message;
  };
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

TEST(TextFileWrite, GoesToDiskIn128ByteBlocksAndAtClose) {
  TempDir dir;
  const std::string path = dir.file("log.txt");
  TextFile log;
  log.bind(path);
  log.createForWriting();
  log.write(std::string(127, 'a'));
  EXPECT_EQ(fs::file_size(path), 0u);
  log.write("b");
  EXPECT_EQ(fs::file_size(path), 128u);
  log.write(std::string(200, 'c'));
  EXPECT_EQ(fs::file_size(path), 256u);
  log.close();
  EXPECT_EQ(readBytes(path), std::string(127, 'a') + "b" + std::string(200, 'c'));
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

TEST(TextFileErrors, OpenAndCreateFailures) {
  TempDir dir;
  writeBytes(dir.file("plain.txt"), "A");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  const std::string longName = dir.file(std::string(300, 'n'));
  enum Op { Read, Create };
  struct Case {
    const char* what;
    Op op;
    std::string name;
    std::string failure;
  };
  const Case cases[] = {
      {"missing file", Read, dir.file("insert_KRU.sql"), "2 File not found"},
      {"missing folder", Read, dir.file("nosuch/insert_KRU.sql"), "2 File not found"},
      {"create in a missing folder", Create, dir.file("nosuch/log.txt"), "2 File not found"},
      {"unbound name", Read, "", "2 File not found"},
      {"a file used as a folder", Read, dir.file("plain.txt/x.sql"), "3 Invalid filename"},
      {"name too long", Create, longName, "3 Invalid filename"},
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

TEST(TextFileErrors, FailedOpenLeavesNoDescriptor) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  std::size_t before = openDescriptorCount();
  TextFile file;
  file.bind(dir.file("folder"));
  EXPECT_EQ(ioFailure([&] { file.openForReading(); }), "5 File access denied");
  EXPECT_EQ(openDescriptorCount(), before);
}

using testsupport::TmpfsMount;

TEST(TextFileErrors, CreateOnAReadOnlyFileSystem) {
  TempDir dir;
  TmpfsMount readOnly(dir.file("ro"), MS_RDONLY, "size=64k");
  if (!readOnly.failure().empty()) {
    GTEST_SKIP() << "cannot mount a read-only tmpfs on this machine: " << readOnly.failure();
  }
  TextFile log;
  log.bind(readOnly.file("log.txt"));
  EXPECT_EQ(ioFailure([&] { log.createForWriting(); }), "5 File access denied");
  EXPECT_FALSE(log.isOpen());
}

// Runs the action as an unprivileged user (forked and switched to "nobody" when this process is root)
// and returns ioFailure's answer, or why it could not run.
std::string ioFailureAsUnprivilegedUser(const std::function<void()>& action, std::string& cannotRun) {
  if (::geteuid() != 0) {
    return ioFailure(action);
  }
  const passwd* nobody = ::getpwnam("nobody");
  uid_t uid = nobody ? nobody->pw_uid : 65534;
  gid_t gid = nobody ? nobody->pw_gid : 65534;
  int fds[2];
  if (::pipe(fds) != 0) {
    cannotRun = "pipe failed";
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer = ::setgid(gid) == 0 && ::setuid(uid) == 0 ? ioFailure(action) : "setuid failed";
    ssize_t ignored = ::write(fds[1], answer.data(), answer.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) {
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (answer == "setuid failed") {
    cannotRun = "cannot switch to the user nobody";
    return {};
  }
  return answer;
}

TEST(TextFileErrors, CreateOverAFileWithoutWritePermission) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  writeBytes(dir.file("log.txt"), "kept");
  ASSERT_EQ(::chmod(dir.file("log.txt").c_str(), 0444), 0);
  std::string cannotRun;
  std::string failure = ioFailureAsUnprivilegedUser(
      [&] {
        TextFile log;
        log.bind(dir.file("log.txt"));
        log.createForWriting();
      },
      cannotRun);
  if (!cannotRun.empty()) {
    GTEST_SKIP() << cannotRun;
  }
  EXPECT_EQ(failure, "5 File access denied");
  EXPECT_EQ(readBytes(dir.file("log.txt")), "kept");
}

TEST(TextFileErrors, DiskFullWhileWriting) {
  TempDir dir;
  TmpfsMount small(dir.file("small"), 0, "size=64k");
  if (!small.failure().empty()) {
    GTEST_SKIP() << "cannot mount a small tmpfs on this machine: " << small.failure();
  }
  TextFile log;
  log.bind(small.file("log.txt"));
  log.createForWriting();
  const std::string record(1000, 'r');
  std::string failure = ioFailure([&] {
    for (int i = 0; i < 1000; ++i) {
      log.write(record);
    }
  });
  EXPECT_EQ(failure, "101 Disk full");
  // The lost buffer is not reported again.
  EXPECT_EQ(ioFailure([&] { log.close(); }), "no error");
  EXPECT_FALSE(log.isOpen());
}

TEST(TextFileErrors, DiskFullAtCloseThrowsAndReleasesTheDescriptor) {
  TempDir dir;
  TmpfsMount small(dir.file("small"), 0, "size=64k");
  if (!small.failure().empty()) {
    GTEST_SKIP() << "cannot mount a small tmpfs on this machine: " << small.failure();
  }
  writeBytes(small.file("log.txt"), "");
  {
    int filler = ::open(small.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(filler);
  }
  std::size_t before = openDescriptorCount();
  TextFile log;
  log.bind(small.file("log.txt"));
  log.createForWriting();
  log.write("SQL Query is empty");  // stays in the buffer until close
  EXPECT_EQ(ioFailure([&] { log.close(); }), "101 Disk full");
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace textio
