// Local runs end to end: both Firebird databases through their fixed attach names, scripts written into
// a scratch script directory, logs in a scratch current directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/DbError.h"
#include "engine/UpdateEngine.h"
#include "tests/engine/FullFileSystem.h"
#include "tests/engine/LocalDatabases.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/RunErrors.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"
#include "textio/IoError.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::runErrorOf;
using enginetest::ScratchDirectories;
using enginetest::TestDatabase;
using Calls = std::vector<std::string>;
using Ids = std::vector<int>;

using namespace enginetest::texts;

// A statement that fails at prepare on either local database, and the log record Firebird's error gives it:
// the statement went out with CR LF after it, so the record runs over two lines, the second "; ".
const std::string kBadLine = "insert into ENGINE_NOSUCH (ID) values (9)";
const std::string kBadLineError =
    "SQL Error:  Dynamic SQL Error SQL error code = -204 Table unknown ENGINE_NOSUCH At line 1, column 13. "
    "Error Code: -204. Undefined name The SQL: insert into ENGINE_NOSUCH (ID) values (9)\r\n; ";
const std::string kBadLineRecord = kBadLine + " - " + kBadLineError + "\r\n";
// Firebird's error for a line that begins with a byte order mark, up to the statement it quotes.
const std::string kMarkedLineError =
    "SQL Error:  Dynamic SQL Error SQL error code = -104 Token unknown - line 1, column 1 \xEF. "
    "Error Code: -104. Invalid token The SQL: ";

class LocalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    frontEnd_.chooseInstallationType(0);
    engine_ = std::make_unique<UpdateEngine>(
        frontEnd_, frontEnd_, EngineSettings{testsupport::localPassword(), "", dirs_.scriptDirectory()});
    engine_->setObserver(&frontEnd_);
  }

  void TearDown() override {
    engine_.reset();  // commits and detaches, so that the tables can be dropped
  }

  std::string item(int id) const { return local_.item(id); }
  std::string pelItem(int id) const { return local_.pelItem(id); }

  void writeScripts(const std::string& product, const std::string& options, const std::string& pel) const {
    dirs_.writeScript("insert_KRU.sql", product);
    dirs_.writeScript("insert_option_KRU.sql", options);
    dirs_.writeScript("insert_PEL.sql", pel);
  }

  // The ids another connection sees committed.
  Ids committedItems() { return committedIds(local_.product, local_.items); }
  Ids committedPelItems() { return committedIds(local_.pel, local_.pelItems); }
  int stampedRows() { return local_.stampedRows(); }

  enginetest::SharedTablesLock lock_;  // first in, last out
  ScratchDirectories dirs_;
  enginetest::LocalDatabases local_;
  RecordingFrontEnd frontEnd_;
  std::unique_ptr<UpdateEngine> engine_;

 private:
  static Ids committedIds(TestDatabase& database, const std::string& table) {
    Ids ids;
    for (int id = 1; id <= 9; ++id) {
      if (database.count("select * from " + table + " where ID = " + std::to_string(id)) == 1) {
        ids.push_back(id);
      }
    }
    return ids;
  }
};

// A version table that records 3400, or a version past it, is current: one message, no script opened,
// no log created or emptied, and nothing written over the version.
class LocalRunAlreadyCurrent : public LocalRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(LocalRunAlreadyCurrent, ShowsOneMessageAndOpensNoScriptAndNoLog) {
  local_.product.exec("insert into TB_VERSAO values (" + GetParam() + ", 'v')");
  // The script directory is empty: opening a script would fail the run.
  dirs_.writeLog("log.txt", "an earlier run's record\r\n");

  EXPECT_EQ(engine_->Run(), RunOutcome::AlreadyCurrent);

  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "message: " + kAlreadyCurrent, "default cursor",
                   "destroy wait window"}));
  EXPECT_EQ(dirs_.readLog("log.txt"), "an earlier run's record\r\n");
  EXPECT_FALSE(dirs_.logExists("logO.txt"));
  EXPECT_FALSE(dirs_.logExists("logPEL.txt"));
  EXPECT_EQ(local_.product.count("select * from TB_VERSAO where NU_VERSAO = 3300"), 1);
  EXPECT_EQ(local_.product.count("select * from TB_VERSAO where NU_VERSAO = " + GetParam() +
                                 " and NU_VERSAO_BANCO = 'v'"),
            1);
}

INSTANTIATE_TEST_SUITE_P(AtOrPast34, LocalRunAlreadyCurrent, ::testing::Values("3400", "3500"));

TEST_F(LocalRun, AllStatementsSucceedRunsThreePassesInOrderAndStampsEveryVersionRow) {
  // A colon before a name outside quotes is a parameter the run leaves NULL.
  writeScripts(item(1) + "\r\ninsert into " + local_.items + " (ID, NOTE) values (2, :nota)\r\n",
               item(3) + "\n", pelItem(1));
  dirs_.writeLog("logO.txt", "stale\r\n");

  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);

  const std::string dir = dirs_.scriptDirectory();
  EXPECT_EQ(frontEnd_.calls(),
            (Calls{"show wait window", "read installation type", "busy cursor",
                   "pass 1 " + dir + "insert_KRU.sql -> log.txt", "statement ok", "statement ok",
                   "pass finished", "pass 2 " + dir + "insert_option_KRU.sql -> logO.txt", "statement ok",
                   "pass finished", "read installation type",
                   "pass 3 " + dir + "insert_PEL.sql -> logPEL.txt", "statement ok", "pass finished",
                   "message: " + kStamped, "default cursor", "destroy wait window", "close main window"}));
  EXPECT_EQ(engine_->FailureCount(), 0);
  EXPECT_EQ(stampedRows(), 2);
  EXPECT_EQ(local_.product.count("select * from TB_VERSAO"), 2);
  EXPECT_EQ(committedItems(), (Ids{1, 2, 3}));
  EXPECT_EQ(local_.product.count("select * from " + local_.items + " where ID = 2 and NOTE is null"), 1);
  EXPECT_EQ(committedPelItems(), (Ids{1}));
  for (const char* log : {"log.txt", "logO.txt", "logPEL.txt"}) {
    EXPECT_EQ(dirs_.readLog(log), "") << log;
  }
}

// One failing statement between two good ones, in pass 1, 2 or 3.
class LocalRunWithAFailure : public LocalRun, public ::testing::WithParamInterface<int> {};

TEST_P(LocalRunWithAFailure, IsCountedInPassesOneAndThreeAndOnlyLoggedInPassTwo) {
  const int failing = GetParam();
  const bool counted = failing != 2;
  writeScripts(failing == 1 ? item(1) + "\r\n" + kBadLine + "\r\n" + item(2) + "\r\n" : item(1) + "\r\n",
               // Pass 2's script ends in CR LF CR LF: its last line is an empty statement.
               failing == 2 ? item(3) + "\r\n" + kBadLine + "\r\n" + item(4) + "\r\n\r\n" : item(3) + "\r\n",
               failing == 3 ? pelItem(1) + "\r\n" + kBadLine + "\r\n" + pelItem(2) : pelItem(1));

  EXPECT_EQ(engine_->Run(), counted ? RunOutcome::NotStamped : RunOutcome::Stamped);

  const Calls seen = frontEnd_.servicesAndProgress();
  const auto passStart = std::find_if(seen.begin(), seen.end(), [&](const std::string& call) {
    return call.rfind("pass " + std::to_string(failing) + " ", 0) == 0;
  });
  ASSERT_NE(passStart, seen.end());
  const auto passEnd = std::find(passStart, seen.end(), "pass finished");
  ASSERT_NE(passEnd, seen.end());
  Calls failingPass(passStart + 1, passEnd);
  if (counted) {
    EXPECT_EQ(failingPass, (Calls{"statement ok", "message: " + kFailurePrefix + kBadLineError,
                                  "statement failed", "statement ok"}));
    EXPECT_EQ(frontEnd_.messages(), (Calls{kFailurePrefix + kBadLineError, kNotStamped}));
    EXPECT_EQ(engine_->FailureCount(), 1);
    EXPECT_EQ(stampedRows(), 0);
  } else {
    EXPECT_EQ(failingPass, (Calls{"statement ok", "statement failed", "statement ok", "statement failed"}));
    EXPECT_EQ(frontEnd_.messages(), (Calls{kStamped}));
    EXPECT_EQ(engine_->FailureCount(), 0);
    EXPECT_EQ(stampedRows(), 2);
  }
  EXPECT_EQ(Calls(seen.end() - 3, seen.end()),
            (Calls{"default cursor", "destroy wait window", "close main window"}));

  // The statements before and after the failing one stay committed.
  EXPECT_EQ(committedItems(), failing == 2 ? (Ids{1, 3, 4}) : failing == 1 ? (Ids{1, 2, 3}) : (Ids{1, 3}));
  EXPECT_EQ(committedPelItems(), failing == 3 ? (Ids{1, 2}) : (Ids{1}));

  const std::string logs[] = {"log.txt", "logO.txt", "logPEL.txt"};
  for (int pass = 1; pass <= 3; ++pass) {
    const std::string expected = pass != failing ? ""
                                 : pass == 2     ? kBadLineRecord + " - SQL Query is empty\r\n"
                                                 : kBadLineRecord;
    EXPECT_EQ(dirs_.readLog(logs[pass - 1]), expected) << logs[pass - 1];
  }
}

INSTANTIATE_TEST_SUITE_P(EachPass, LocalRunWithAFailure, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Pass" + std::to_string(info.param);
                         });

// A failing line of several megabytes, counted in pass 1 and only logged in pass 2: its message and its
// records quote it whole, byte for byte, between the lines around it.
TEST_F(LocalRun, ALongFailingLineIsQuotedWholeInItsMessageAndRecords) {
  const std::string longLine = kBadLine + " /* " + std::string(3 << 20, 'x') + " */";
  const std::string error =
      kBadLineError.substr(0, kBadLineError.find("The SQL: ")) + "The SQL: " + longLine + "\r\n; ";
  writeScripts(item(1) + "\r\n" + longLine + "\r\n" + item(2) + "\r\n", longLine + "\r\n" + item(3),
               pelItem(1));

  EXPECT_EQ(engine_->Run(), RunOutcome::NotStamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kFailurePrefix + error, kNotStamped}));
  EXPECT_EQ(dirs_.readLog("log.txt"), longLine + " - " + error + "\r\n");
  EXPECT_EQ(dirs_.readLog("logO.txt"), longLine + " - " + error + "\r\n");
  EXPECT_EQ(committedItems(), (Ids{1, 2, 3}));
}

// What the taskbar button is fed: bytes read over the run's script bytes, and each counted failure.
class ByteProgress : public RunObserver {
 public:
  void scriptBytesRead(std::uint64_t read, std::uint64_t total) override {
    seen.push_back(std::to_string(read) + "/" + std::to_string(total));
  }
  void failureCounted() override { seen.push_back("counted"); }
  Calls seen;
};

TEST_F(LocalRun, ReportsTheScriptBytesReadOverThoseOfAllPassesAndEachCountedFailure) {
  // 3 + 43 + 3 bytes with CR LF, one LF line in pass 2, and pass 3 without a last line end.
  const std::string product = item(1) + "\r\n" + kBadLine + "\r\n";
  const std::string options = kBadLine + "\n";
  const std::string pel = pelItem(1);
  writeScripts(product, options, pel);
  ByteProgress progress;
  engine_->setObserver(&progress);

  EXPECT_EQ(engine_->Run(), RunOutcome::NotStamped);

  const std::size_t line1 = item(1).size() + 2;
  const std::size_t total = product.size() + options.size() + pel.size();
  const auto at = [&](std::size_t read) { return std::to_string(read) + "/" + std::to_string(total); };
  // Each pass ends where its script does; pass 2's failure only logs.
  EXPECT_EQ(progress.seen, (Calls{at(line1), "counted", at(product.size()), at(product.size()),
                                  at(product.size() + options.size()), at(product.size() + options.size()),
                                  at(total), at(total)}));
}

// A pass whose script is missing counts 0 and ends the run; what was read before it stands.
TEST_F(LocalRun, AMissingScriptCountsNoBytes) {
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n");
  ByteProgress progress;
  engine_->setObserver(&progress);

  EXPECT_EQ(runErrorOf<textio::IoError>(*engine_), "File not found");

  const std::string size = std::to_string(item(1).size() + 2);
  EXPECT_EQ(progress.seen, (Calls{size + "/" + size, size + "/" + size}));
}

// Notepad saves UTF-8 with a byte order mark: at the start of a script it is no part of the first
// statement. Anywhere else it is sent as it stands: inside a quoted string it is stored, at the start of
// a later line the server refuses the statement.
TEST_F(LocalRun, AByteOrderMarkStartingAScriptIsSkippedAndSentAsItStandsElsewhere) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string markedLater = mark + item(4);
  writeScripts(mark + item(1) + "\r\ninsert into " + local_.items + " (ID, NOTE) values (5, 'x" + mark +
                   "')\r\n" + item(2) + "\r\n",
               item(3) + "\r\n" + markedLater + "\r\n", mark + pelItem(1) + "\r\n");

  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);

  EXPECT_EQ(frontEnd_.messages(), (Calls{kStamped}));
  EXPECT_EQ(stampedRows(), 2);
  EXPECT_EQ(committedItems(), (Ids{1, 2, 3, 5}));
  EXPECT_EQ(
      local_.product.count("select * from " + local_.items + " where ID = 5 and NOTE = 'x" + mark + "'"), 1);
  EXPECT_EQ(committedPelItems(), (Ids{1}));
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
  EXPECT_EQ(dirs_.readLog("logO.txt"), markedLater + " - " + kMarkedLineError + markedLater + "\r\n; \r\n");
  EXPECT_EQ(dirs_.readLog("logPEL.txt"), "");
}

TEST_F(LocalRun, AFailedStampIsReportedAsAFailureOnly) {
  // A column too short for "3.4" makes the stamp itself fail.
  local_.product.exec("recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(2))");
  local_.product.exec("insert into TB_VERSAO values (3300, '33')");
  writeScripts(item(1), item(2), pelItem(1));

  EXPECT_EQ(engine_->Run(), RunOutcome::NotStamped);

  // The error's text names the stamp statement as it went to the server.
  const std::string stampFailure =
      kStampFailedPrefix +
      "SQL Error:  arithmetic exception, numeric overflow, or string truncation string right truncation "
      "expected length 2, actual 3. Error Code: -802. Arithmetic overflow or division by zero has occurred. "
      "The SQL: update TB_VERSAO set NU_VERSAO = '3400', NU_VERSAO_BANCO = '3.4'\r\n; ";
  EXPECT_EQ(frontEnd_.serviceCalls(), (Calls{"show wait window", "busy cursor", "message: " + stampFailure,
                                             "default cursor", "destroy wait window", "close main window"}));
  EXPECT_EQ(local_.product.count("select * from TB_VERSAO where NU_VERSAO = 3300 and NU_VERSAO_BANCO = '33'"),
            1);
  EXPECT_EQ(committedItems(), (Ids{1, 2}));
}

TEST_F(LocalRun, PelPassFollowsTheInstallationTypeReadWhenItsTurnComes) {
  // "Local" while connecting; by the time pass 3 is due, the window shows "Estadual".
  frontEnd_.answerInstallationTypes({0, 1});
  writeScripts(item(1), item(2), pelItem(1));
  dirs_.writeLog("logPEL.txt", "kept\r\n");

  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);

  EXPECT_EQ(frontEnd_.progress(),
            (Calls{"pass 1 " + dirs_.scriptDirectory() + "insert_KRU.sql -> log.txt", "statement ok",
                   "pass finished", "pass 2 " + dirs_.scriptDirectory() + "insert_option_KRU.sql -> logO.txt",
                   "statement ok", "pass finished"}));
  EXPECT_EQ(dirs_.readLog("logPEL.txt"), "kept\r\n");
  EXPECT_EQ(committedPelItems(), Ids{});
  EXPECT_EQ(stampedRows(), 2);
}

// Errors that end a run early: the files opened so far are closed with every record on disk, the cursor
// and the wait window are given back, and the error reaches the caller unchanged.

TEST_F(LocalRun, AMissingOptionScriptEndsTheRunAfterPassOneAndALaterRunStartsAfresh) {
  dirs_.writeScript("insert_KRU.sql", item(1) + "\r\n" + kBadLine + "\r\n" + item(2) + "\r\n");
  dirs_.writeScript("insert_PEL.sql", pelItem(1));
  dirs_.writeLog("logO.txt", "an earlier run's record\r\n");

  EXPECT_EQ(runErrorOf<textio::IoError>(*engine_), "File not found");

  EXPECT_EQ(frontEnd_.serviceCalls(),
            (Calls{"show wait window", "busy cursor", "message: " + kFailurePrefix + kBadLineError,
                   "default cursor", "destroy wait window"}));
  EXPECT_EQ(dirs_.readLog("log.txt"), kBadLineRecord);
  EXPECT_EQ(dirs_.readLog("logO.txt"), "an earlier run's record\r\n");
  EXPECT_FALSE(dirs_.logExists("logPEL.txt"));
  EXPECT_EQ(stampedRows(), 0);
  EXPECT_EQ(committedItems(), (Ids{1, 2}));

  // The operator puts the script in place and presses "Raduzizo" again in the same window.
  frontEnd_.forget();
  writeScripts(item(3), item(4), pelItem(1));
  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), (Calls{kStamped}));
  for (const char* log : {"log.txt", "logO.txt", "logPEL.txt"}) {
    EXPECT_EQ(dirs_.readLog(log), "") << log;
  }
  EXPECT_EQ(stampedRows(), 2);
}

// The stamp of an empty version table changes nothing, so the version is not recorded: a failure.
TEST_F(LocalRun, AStampThatFindsNoRowHasFailed) {
  local_.product.exec("delete from TB_VERSAO");
  writeScripts(item(1), item(2), pelItem(1));

  EXPECT_EQ(engine_->Run(), RunOutcome::NotStamped);

  EXPECT_EQ(frontEnd_.messages(), Calls{kStampFailedPrefix + "TB_VERSAO has no row to stamp"});
  EXPECT_EQ(frontEnd_.serviceCalls().back(), "close main window");
  EXPECT_EQ(committedItems(), (Ids{1, 2}));
  EXPECT_EQ(committedPelItems(), Ids{1});
}

// An end-of-file mark as the first byte: the pass runs nothing, yet its log is created empty.
TEST_F(LocalRun, AScriptThatStartsWithAnEndOfFileMarkRunsNothingAndCreatesItsLog) {
  writeScripts("\x1a" + item(1) + "\r\n", item(2), "\x1a");
  dirs_.writeLog("log.txt", "stale\r\n");

  EXPECT_EQ(engine_->Run(), RunOutcome::Stamped);

  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_EQ(dirs_.readLog("log.txt"), "");
  EXPECT_EQ(dirs_.readLog("logPEL.txt"), "");
  EXPECT_EQ(committedItems(), Ids{2});
  EXPECT_EQ(committedPelItems(), Ids{});
  EXPECT_EQ(stampedRows(), 2);
}

TEST_F(LocalRun, ALineRefusedWhenSetEndsTheRunWithoutARecordOrACount) {
  writeScripts(item(1) + "\r\n" + kBadLine + "\r\nupdate " + local_.items +
                   " set NOTE = 12:30 where ID = 1\r\n" + item(2) + "\r\n",
               item(3), pelItem(1));

  EXPECT_EQ(runErrorOf<db::DbError>(*engine_), "Incorrect token followed by \":\"");

  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor",
                   "pass 1 " + dirs_.scriptDirectory() + "insert_KRU.sql -> log.txt", "statement ok",
                   "message: " + kFailurePrefix + kBadLineError, "statement failed", "default cursor",
                   "destroy wait window"}));
  EXPECT_EQ(engine_->FailureCount(), 1);
  EXPECT_EQ(dirs_.readLog("log.txt"), kBadLineRecord);
  EXPECT_FALSE(dirs_.logExists("logO.txt"));
  EXPECT_EQ(committedItems(), (Ids{1}));
  EXPECT_EQ(stampedRows(), 0);
}

TEST_F(LocalRun, ALogThatCannotBeCreatedEndsTheRun) {
  writeScripts(item(1) + "\r\n" + kBadLine + "\r\n", item(2), pelItem(1));
  std::filesystem::create_directory(dirs_.workPath("logO.txt"));

  EXPECT_EQ(runErrorOf<textio::IoError>(*engine_), "File access denied");

  EXPECT_EQ(frontEnd_.serviceCalls(),
            (Calls{"show wait window", "busy cursor", "message: " + kFailurePrefix + kBadLineError,
                   "default cursor", "destroy wait window"}));
  EXPECT_EQ(dirs_.readLog("log.txt"), kBadLineRecord);
  EXPECT_EQ(committedItems(), (Ids{1}));
  EXPECT_EQ(stampedRows(), 0);
}

// The logs are created on a full file system: a record's line end hands it to the system, which refuses
// it, and the run ends there, not later at the log's close.
class LocalRunOnAFullDisk : public LocalRun {
 protected:
  void SetUp() override {
    LocalRun::SetUp();
    if (!full_.failure().empty()) {
      GTEST_SKIP() << "cannot set up a full file system here: " << full_.failure();
    }
    std::filesystem::current_path(full_.path());
  }

  enginetest::FullFileSystem full_{dirs_.workPath("full").string(), {"log.txt", "logO.txt", "logPEL.txt"}};
};

// A short record in a counted and in a log-only pass: the statement's message is shown where the pass
// shows one, the record fails with "Disk full" and ends the run at once, uncounted; no later line runs.
TEST_F(LocalRunOnAFullDisk, ARecordTheDiskRefusesEndsTheRunAtItsStatement) {
  const struct {
    const char* pass;
    std::string product;
    std::string options;
    Calls calls;
    Ids committed;
  } cases[] = {
      {"counted",
       item(1) + "\r\n\r\n" + item(3) + "\r\n",
       item(2),
       {"show wait window", "busy cursor", "message: " + kFailurePrefix + "SQL Query is empty",
        "default cursor", "destroy wait window"},
       {1}},
      {"log only",
       item(1) + "\r\n",
       "\r\n" + item(2) + "\r\n",
       {"show wait window", "busy cursor", "default cursor", "destroy wait window"},
       {1}},
  };
  for (const auto& c : cases) {
    local_.product.exec("delete from " + local_.items);
    writeScripts(c.product, c.options, pelItem(1));
    const auto earlier = static_cast<std::ptrdiff_t>(frontEnd_.serviceCalls().size());

    EXPECT_EQ(runErrorOf<textio::IoError>(*engine_), "Disk full") << c.pass;

    const Calls calls = frontEnd_.serviceCalls();
    EXPECT_EQ(Calls(calls.begin() + earlier, calls.end()), c.calls) << c.pass;
    EXPECT_EQ(engine_->FailureCount(), 0) << c.pass;
    EXPECT_EQ(committedItems(), c.committed) << c.pass;
    EXPECT_EQ(committedPelItems(), Ids{}) << c.pass;
    EXPECT_EQ(stampedRows(), 0) << c.pass;
  }
}

TEST_F(LocalRun, AProbeThatFailsEndsTheRunBeforeAnyFile) {
  local_.product.exec("drop table TB_VERSAO");
  writeScripts(item(1), item(2), pelItem(1));

  const std::string error = runErrorOf<db::DbError>(*engine_);

  EXPECT_NE(error.find("Table unknown TB_VERSAO"), std::string::npos) << error;
  EXPECT_EQ(frontEnd_.servicesAndProgress(),
            (Calls{"show wait window", "busy cursor", "default cursor", "destroy wait window"}));
  EXPECT_FALSE(dirs_.logExists("log.txt"));
  EXPECT_EQ(committedItems(), Ids{});
}

}  // namespace
}  // namespace engine
