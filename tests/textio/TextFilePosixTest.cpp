// What only Linux shows of text files: descriptors, a read-only file system, permissions, a full disk.
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/TmpfsMount.h"
#include "tests/textio/TextFileTestSupport.h"
#include "textio/TextFile.h"

namespace textio {
namespace {

using namespace textiotest;

// The directory iterator holds a descriptor on /proc/self/fd while it lists, and that one is
// counted too. Compare two counts with each other; a single count is one too high.
std::size_t openDescriptorCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(IoErrorFromSystemError, MapsErrnoToRunTimeCodes) {
  struct Case {
    int err;
    int code;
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

TEST(TextFileErrors, MissingFoldersBadNamesAndFilesUsedAsFolders) {
  TempDir dir;
  writeBytes(dir.file("plain.txt"), "A");
  TextFile file;
  const struct {
    const char* what;
    bool create;
    std::string name;
    std::string failure;
  } cases[] = {
      {"missing folder", false, dir.file("nosuch/insert_KRU.sql"), "2 File not found"},
      {"create in a missing folder", true, dir.file("nosuch/log.txt"), "2 File not found"},
      {"unbound name", false, "", "2 File not found"},
      {"a file used as a folder", false, dir.file("plain.txt/x.sql"), "3 Invalid filename"},
      {"name too long", true, dir.file(std::string(300, 'n')), "3 Invalid filename"},
  };
  for (const auto& c : cases) {
    // One TextFile serves all rows, so each row also shows that a failed open leaves the object
    // fit for the next bind. The system answers ENOENT for a missing folder or an empty name,
    // ENOTDIR for plain.txt/x.sql, and ENAMETOOLONG for 300 letters, as a Linux file name holds at
    // most 255 bytes.
    file.bind(c.name);
    EXPECT_EQ(ioFailure([&] { c.create ? file.createForWriting() : file.openForReading(); }), c.failure)
        << c.what;
    EXPECT_FALSE(file.isOpen()) << c.what;
  }
}

// On Linux a read-only open() of a folder succeeds, so the refusal can come after a descriptor
// exists. That descriptor must be closed before the error is thrown, or the second count is
// higher.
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
  // Declared after dir, so it is unmounted before TempDir removes the folder beneath it.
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
  // The forked child works on a copy of this process's memory, so its answer has to come back
  // through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) {
    cannotRun = "pipe failed";
    return {};
  }
  pid_t pid = ::fork();
  // The child leaves through _exit: it must not return into the test and run the rest of the
  // suite, nor run exit handlers inherited from the parent.
  if (pid == 0) {
    ::close(fds[0]);
    // The group changes first, because after setuid the process no longer has the right to change
    // it.
    std::string answer = ::setgid(gid) == 0 && ::setuid(uid) == 0 ? ioFailure(action) : "setuid failed";
    ssize_t ignored = ::write(fds[1], answer.data(), answer.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char chunk[256];
  ssize_t n;
  // read() returns 0 only when no write end is left open, which is why the parent closes its own
  // copy of fds[1] before this loop. With it open, the loop would wait for ever after the child's
  // exit.
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) {
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This text cannot be mistaken for an answer of ioFailure, which is either "no error" or begins
  // with a code number.
  if (answer == "setuid failed") {
    cannotRun = "cannot switch to the user nobody";
    return {};
  }
  return answer;
}

TEST(TextFileErrors, CreateOverAFileWithoutWritePermission) {
  TempDir dir;
  // The other user must be able to pass through the folder whatever the umask left, so that the
  // refusal comes from the file's own mode 0444.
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
  // A refused create must not have emptied the file first.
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
    // The loop offers 1,000,000 bytes to a file system of 65,536. Each record is longer than the
    // 128-byte buffer, so the failure comes out of a write() in the loop and not only at close().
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
  // The log exists before the disk is full, so createForWriting only has to empty it and the first
  // thing to fail is the write at close.
  writeBytes(small.file("log.txt"), "");
  {
    int filler = ::open(small.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    // 64 KiB takes 16 blocks of 4096 bytes; the next write fails and ends the loop. errno is
    // checked before close() can change it.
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
  // The 18 bytes are still in the buffer, so close() is the first to meet the full disk. It has to
  // give up the descriptor even though it throws.
  EXPECT_EQ(ioFailure([&] { log.close(); }), "101 Disk full");
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace textio
