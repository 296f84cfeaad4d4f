// What only Windows shows of text files: its error codes, sharing between programs, read-only files and
// names outside ASCII, which go to the system as UTF-16.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf16.h"
#include "tests/textio/TextFileTestSupport.h"
#include "textio/FileHandle.h"
#include "textio/TextFile.h"

namespace textio {
namespace {

using namespace textiotest;
using platform::toUtf16;

// A handle another program would hold on a file.
class OtherHolder {
 public:
  // A failed open does not throw; the test asks isOpen() or error(). The share argument says what
  // this handle lets others do, and Windows checks it against handles opened before and after.
  OtherHolder(const std::string& name, DWORD access, DWORD share, DWORD disposition)
      : handle_(::CreateFileW(toUtf16(name).c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherHolder() {
    if (isOpen()) {
      ::CloseHandle(handle_);
    }
  }
  // A copy would close the same handle a second time.
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Reads the thread's last error, so it must be called right after the failed open, before
  // another system call can replace the value.
  DWORD error() const { return isOpen() ? 0 : ::GetLastError(); }
  void append(const std::string& bytes) const {
    DWORD done = 0;
    ::SetFilePointer(handle_, 0, nullptr, FILE_END);
    // The ASSERT leaves only append(), not the test that called it.
    ASSERT_TRUE(::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  }

 private:
  HANDLE handle_;
};

// Errors without a run-time code keep their Windows number. Write protection is one of them and
// gives 19, while the read-only file system of Linux, EROFS, is mapped to 5.
TEST(IoErrorFromSystemError, MapsGetLastErrorToRunTimeCodes) {
  const struct {
    int error;
    std::string failure;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "2 File not found"},
      {ERROR_PATH_NOT_FOUND, "3 Invalid filename"},
      {ERROR_INVALID_NAME, "3 Invalid filename"},
      {ERROR_BAD_PATHNAME, "3 Invalid filename"},
      {ERROR_FILENAME_EXCED_RANGE, "3 Invalid filename"},
      {ERROR_TOO_MANY_OPEN_FILES, "4 Too many open files"},
      {ERROR_ACCESS_DENIED, "5 File access denied"},
      {ERROR_HANDLE_DISK_FULL, "101 Disk full"},
      {ERROR_DISK_FULL, "101 Disk full"},
      {ERROR_SHARING_VIOLATION, "32 I/O error 32"},
      {ERROR_LOCK_VIOLATION, "33 I/O error 33"},
      {ERROR_WRITE_PROTECT, "19 I/O error 19"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ioFailure([&] { throw IoError::fromSystemError(c.error); }), c.failure) << c.error;
  }
}

// Windows reports a missing folder as a path not found, apart from a missing file, so these rows
// give 3 where Linux gives 2 for the missing folders and the unbound name.
TEST(TextFileErrors, BadNamesAndMissingFoldersAreInvalidFilenames) {
  TempDir dir;
  writeBytes(dir.file("plain.txt"), "A");
  const struct {
    const char* what;
    bool create;
    std::string name;
  } cases[] = {
      {"script in a missing folder", false, dir.file("nosuch\\insert_KRU.sql")},
      {"log in a missing folder", true, dir.file("nosuch\\log.txt")},
      {"a character Windows refuses", true, dir.file("log?.txt")},
      {"a file used as a folder", false, dir.file("plain.txt\\x.sql")},
      {"unbound name", false, ""},
  };
  for (const auto& c : cases) {
    TextFile file;
    file.bind(c.name);
    EXPECT_EQ(ioFailure([&] { c.create ? file.createForWriting() : file.openForReading(); }),
              "3 Invalid filename")
        << c.what;
    EXPECT_FALSE(file.isOpen()) << c.what;
  }
}

TEST(TextFileSharing, ALogHeldOpenWithoutSharingGivesIoError32) {
  TempDir dir;
  const std::string log = dir.file("log.txt");
  writeBytes(log, "the other program's");
  // Sharing nothing makes any later open for reading or writing fail, whatever sharing that open
  // offers. The holder has to live until createForWriting has been tried.
  const OtherHolder other(log, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_TRUE(other.isOpen());
  TextFile file;
  file.bind(log);
  EXPECT_EQ(ioFailure([&] { file.createForWriting(); }), "32 I/O error 32");
  EXPECT_FALSE(file.isOpen());
}

TEST(TextFileSharing, OthersMayReadTheLogMeanwhileButNotWriteIt) {
  TempDir dir;
  const std::string log = dir.file("log.txt");
  TextFile file;
  file.bind(log);
  file.createForWriting();
  file.write(std::string(200, 'r'));  // the first 128 bytes are on disk

  // The reader has to offer FILE_SHARE_WRITE because the log is already open for writing; without
  // it the reader's own open would be refused, whatever the log permits.
  const OtherHolder reader(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_TRUE(reader.isOpen()) << reader.error();
  // This handle offers others everything, so the refusal can only come from the log's handle,
  // which does not share writing.
  const OtherHolder writer(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_EQ(writer.error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  file.close();
  EXPECT_EQ(readBytes(log), std::string(200, 'r'));
}

TEST(TextFileSharing, AScriptBeingWrittenByAnotherProgramCanStillBeRead) {
  TempDir dir;
  const std::string script = dir.file("insert_KRU.sql");
  writeBytes(script, "");
  // The editor keeps its write access open during the read, so readLines succeeds only if
  // TextFile's own open for reading allows for other writers.
  const OtherHolder editor(script, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(editor.isOpen());
  editor.append("insert into t values (1)\r\ninsert into t values (2)\r\n");
  EXPECT_EQ(readLines(script),
            (std::vector<std::string>{"insert into t values (1)", "insert into t values (2)"}));
}

TEST(TextFileErrors, AReadOnlyLogIsAccessDeniedAndKept) {
  TempDir dir;
  const std::string log = dir.file("log.txt");
  writeBytes(log, "kept");
  ASSERT_TRUE(::SetFileAttributesW(toUtf16(log).c_str(), FILE_ATTRIBUTE_READONLY));
  // A trial open for writing, which leaves the content alone. If it succeeds, the attribute is not
  // enforced here and the test would prove nothing. The temporary is destroyed at the end of the
  // condition, so its handle is closed before the body runs.
  if (OtherHolder(log, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING).isOpen()) {
    ::SetFileAttributesW(toUtf16(log).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets the user write a read-only file (Wine keeps the attribute as Unix "
                    "permissions, which root passes over)";
  }
  TextFile file;
  file.bind(log);
  EXPECT_EQ(ioFailure([&] { file.createForWriting(); }), "5 File access denied");
  EXPECT_FALSE(file.isOpen());
  // The refused create must not have emptied the log.
  EXPECT_EQ(readBytes(log), "kept");
  ::SetFileAttributesW(toUtf16(log).c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
}

TEST(TextFileNames, AFolderOutsideAsciiWorksEndToEnd) {
  // The folder's name mixes Portuguese letters with a Greek omega, which the Western code page
  // 1252 lacks, so it cannot pass through that code page unchanged.
  TempDir dir("Instala\xc3\xa7\xc3\xa3o \xce\xa9 KRU-");
  const std::string script = dir.file("insert_KRU.sql");
  writeBytes(script, "select 'p\xc3\xa3o' from rdb$database\r\n");
  // The content's UTF-8 bytes come back as they were written; only names are converted to UTF-16.
  EXPECT_EQ(readLines(script), std::vector<std::string>{"select 'p\xc3\xa3o' from rdb$database"});

  TextFile log;
  log.bind(dir.file("log.txt"));
  log.createForWriting();
  log.write("line - message");
  log.writeLineEnd();
  log.close();
  EXPECT_EQ(readBytes(dir.file("log.txt")), "line - message\r\n");
  // The name reached the system as UTF-16, not as bytes of the ANSI code page.
  EXPECT_NE(::GetFileAttributesW((toUtf16(dir.path()) + L"\\log.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace textio
