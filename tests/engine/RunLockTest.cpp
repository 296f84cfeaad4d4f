// A run's lock on the databases it writes to, on the real servers: a lock another run holds keeps a run
// waiting, then refuses it before any line; a check and a rehearsal take none and say it is held; a run
// lets its locks go when it ends, though its connections stay open.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/Session.h"
#include "engine/RunLock.h"
#include "engine/UpdateEngine.h"
#include "engine/VersionCheck.h"
#include "platform/MachineLock.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/LocalDatabases.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/ScratchDirectories.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/StateDatabase.h"
#include "tests/support/TestPasswords.h"

namespace engine {
namespace {

using enginetest::TestDatabase;
using Calls = std::vector<std::string>;
using namespace enginetest::texts;
using namespace std::chrono_literals;

// Decimal text, spliced into the SQL below and into the expected messages. It has to stand before
// kAdvisoryLock, which is built from it when the program starts.
const std::string kKey = std::to_string(kRunLockKey);
const std::string kAdvisoryLock = "the advisory lock " + kKey + " of the PostgreSQL database pop11";

// The wait is given as the message words it: a RunLockWait of 0ms appears as "0 s".
std::string refusal(const std::string& lock, const std::string& wait) {
  return "Another run of this database holds " + lock + " and did not let it go within " + wait +
         ": wait for that run to end, or end it, then run again.";
}

// What a check and a rehearsal say instead of the refusal, since they go on in spite of the lock.
std::string held(const std::string& lock) {
  return "Another run of this database holds " + lock +
         " now: what is shown here may no longer hold when that run ends.";
}

// Builds engines over one recording front end and keeps the last one alive after its run, so that
// a test can look at the locks while that engine's connections are still open.
class RunLockRun : public ::testing::Test {
 protected:
  std::unique_ptr<UpdateEngine> engine(int installationType, bool journal, std::chrono::milliseconds wait,
                                       bool rehearsal = false) {
    // Drops the calls recorded so far, so messages() tells of the new engine alone; the answers a
    // fixture has set stay.
    frontEnd_.forget();
    frontEnd_.chooseInstallationType(installationType);
    EngineSettings settings{testsupport::localPassword(), testsupport::statePassword(),
                            dirs_.scriptDirectory()};
    settings.Journal = journal;
    settings.RunLockWait = wait;
    auto made = std::make_unique<UpdateEngine>(frontEnd_, frontEnd_, settings);
    made->setRehearsal(rehearsal);
    return made;
  }
  RunOutcome run(int installationType, bool journal, std::chrono::milliseconds wait, bool rehearsal = false) {
    // Emptied first because the assignment below builds the new engine before it destroys the old
    // one, and the two would be connected at the same time.
    engine_.reset();
    engine_ = engine(installationType, journal, wait, rehearsal);
    return engine_->Run();
  }
  // The databases belong to the derived fixtures, whose members are destroyed before those of this
  // class. Without the reset here the engine would outlive the databases it is connected to.
  void TearDown() override { engine_.reset(); }

  enginetest::SharedTablesLock lock_;  // first in, last out
  enginetest::DroppedJournals journals_;
  enginetest::ScratchDirectories dirs_;
  enginetest::RecordingFrontEnd frontEnd_;
  std::unique_ptr<UpdateEngine> engine_;
};

// Runs against pop11 while a second connection, holder_, plays the other run by taking the same
// advisory lock.
class StateRunLock : public RunLockRun {
 protected:
  StateRunLock() { enginetest::clearPostgreSqlEnvironment(); }
  void SetUp() override {
    frontEnd_.serverAddressAnswer = "127.0.0.1";
    frontEnd_.chooseState(25, "SP - 11");
    // Items 1 and 2 go in the first script and item 3 in the second, so committed(1) to
    // committed(3) tell how far a run came.
    dirs_.writeScript("insert_KRU_p.sql", pop11_.item(1) + "\n" + pop11_.item(2) + "\n");
    dirs_.writeScript("insert_option_KRU_p.sql", pop11_.item(3) + "\n");
  }
  void TearDown() override {
    RunLockRun::TearDown();
    // Session locks outlast a transaction, so whatever a test stopped by a failed assertion still
    // holds is let go here.
    holder_.count("select pg_advisory_unlock_all()");
  }
  // The 1 is the single row the select returns, not a value from the lock function. The call waits
  // until the lock is granted.
  void holdTheLock() { ASSERT_EQ(holder_.count("select pg_advisory_lock(" + kKey + ")"), 1); }
  void letItGo() { ASSERT_EQ(holder_.count("select pg_advisory_unlock(" + kKey + ")"), 1); }
  // The sessions holding the run's advisory lock in pop11.
  int lockHolders() {
    // PostgreSQL shows a 64-bit advisory key as two halves, the high 32 bits in classid and the
    // low 32 in objid: a key of 5 * 2^32 + 7 would be found as 5 and 7. Sessions still waiting are
    // left out by "granted", and the same key in another database is another lock.
    return holder_.count("select * from pg_locks where locktype = 'advisory' and granted and classid = " +
                         std::to_string(kRunLockKey >> 32) +
                         " and objid = " + std::to_string(kRunLockKey & 0xFFFFFFFF) +
                         " and database = (select oid from pg_database where datname = 'pop11')");
  }

  enginetest::StateDatabase pop11_{"pop11", 3300};
  TestDatabase holder_{TestDatabase::Server::PostgreSql, "pop11"};  // another run's connection
};

TEST_F(StateRunLock, AHeldLockRefusesTheRunBeforeAnyLineWhileACheckAndARehearsalSayItIsHeld) {
  holdTheLock();

  // With a wait of 0ms the refusal comes without waiting for the holder. The lines after it look
  // for traces in the order log, data, journal table.
  EXPECT_EQ(run(1, true, 0ms), RunOutcome::Refused);
  EXPECT_EQ(frontEnd_.messages(), Calls{refusal(kAdvisoryLock, "0 s")});
  EXPECT_FALSE(dirs_.logExists("log.txt"));
  EXPECT_FALSE(pop11_.committed(1));
  EXPECT_EQ(pop11_.database.count("select * from pg_tables where schemaname = 'dbkru' and tablename = "
                                  "'raduzizokru_journal'"),
            0)
      << "refused before the journal is made";

  // Built but not run: checkVersion works on the engine itself, and it reaches its verdict
  // although the lock is held.
  engine_ = engine(1, true, 0ms);
  const VersionCheck check = checkVersion(*engine_);
  EXPECT_EQ(check.verdict, Verdict::NeedsUpdate);
  EXPECT_EQ(check.heldLocks, Calls{held(kAdvisoryLock)});

  // A rehearsal ends as Stamped like a real run, so the outcome cannot tell them apart; the
  // uncommitted item 1 below does.
  EXPECT_EQ(run(1, true, 0ms, true), RunOutcome::Stamped);
  // ASSERT, because front() of an empty list is undefined.
  ASSERT_FALSE(frontEnd_.messages().empty());
  EXPECT_EQ(frontEnd_.messages().front(), held(kAdvisoryLock));
  EXPECT_FALSE(pop11_.committed(1)) << "a rehearsal";
  // The one holder is holder_ itself.
  EXPECT_EQ(lockHolders(), 1) << "a rehearsal takes none";

  letItGo();
  EXPECT_EQ(run(1, true, 1s), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_TRUE(pop11_.committed(1) && pop11_.committed(2) && pop11_.committed(3));
  // The server would also drop a session's locks when its connection closes. engine_ is still
  // alive here, so zero holders means that the run released the lock itself.
  EXPECT_EQ(lockHolders(), 0) << "let go at the run's end, its connection still open";
  engine_ = engine(1, true, 0ms);
  EXPECT_TRUE(checkVersion(*engine_).heldLocks.empty());
}

TEST_F(StateRunLock, ARunWaitsForTheLockAndRunsOnceItIsLetGo) {
  holdTheLock();
  // Ten minutes is a ceiling the test should not come near: the run goes on soon after letItGo(),
  // and a slow machine does not turn the wait into a refusal.
  engine_ = engine(1, false, 10min);
  // The run has engine_ and the front end to itself on its own thread until get() returns;
  // meanwhile this thread uses the test's own database connections.
  auto running = std::async(std::launch::async, [&] { return engine_->Run(); });
  // The waiting run asks the server again and again; once it has asked, it is waiting.
  const auto waiting = [&] {
    // A transaction keeps what it read of the activity until told not to.
    holder_.count("select pg_stat_clear_snapshot()");
    // The activity view keeps a session's last statement even while the session is idle, so the
    // run is found between two attempts as well. The test's own session is excluded by its pid.
    return holder_.count(
               "select * from pg_stat_activity where datname = 'pop11' and pid <> pg_backend_pid()"
               " and query like 'select pg_try_advisory_lock%'") > 0;
  };
  while (!waiting()) {
    // wait_for is also the pause between two looks. Anything but a timeout means that the run has
    // ended, and the loop would then never see it waiting.
    ASSERT_EQ(running.wait_for(20ms), std::future_status::timeout) << "the run ended without waiting";
  }
  EXPECT_FALSE(pop11_.committed(1));
  letItGo();

  EXPECT_EQ(running.get(), RunOutcome::Stamped);
  EXPECT_EQ(frontEnd_.messages(), Calls{kStamped});
  EXPECT_TRUE(pop11_.committed(1) && pop11_.committed(3));
}

// Runs of installation type 0, which write to two local databases and need the locks of both.
class LocalRunLock : public RunLockRun {
 protected:
  void SetUp() override {
    dirs_.writeScript("insert_KRU.sql", local_.item(1) + "\r\n");
    dirs_.writeScript("insert_option_KRU.sql", "");
    dirs_.writeScript("insert_PEL.sql", local_.pelItem(1) + "\r\n");
  }
  // The run row is the one with OCCURRENCE 0. A run holds it uncommitted, so this connection would
  // see it only if it had been committed by mistake.
  int lockRows(TestDatabase& database) {
    return database.count("select * from RADUZIZOKRU_JOURNAL where OCCURRENCE = 0");
  }

  enginetest::LocalDatabases local_;
};

TEST_F(LocalRunLock, EachDatabasesMachineLockRefusesTheRunBeforeAnyLine) {
  for (const std::string file : {"KRUWEB_PADRAO.DAT", "PELLOCAL.DAT"}) {
    const std::string lock = "the lock " + platform::MachineLock::location(file);
    {
      std::optional<platform::MachineLock> other = platform::MachineLock::tryTake(file);
      ASSERT_TRUE(other) << file;
      // The refusal is the same with and without the journal, so the machine lock is met before
      // the journal's run row.
      for (const bool journal : {false, true}) {
        EXPECT_EQ(run(0, journal, 0ms), RunOutcome::Refused) << file;
        EXPECT_EQ(frontEnd_.messages(), Calls{refusal(lock, "0 s")}) << file;
        EXPECT_FALSE(dirs_.logExists("log.txt")) << file;
        // Also with the PEL lock held: the product database stays empty although its own lock was
        // free, so both locks are needed before the first line.
        EXPECT_EQ(local_.product.count("select * from " + local_.items), 0) << file;
      }
      engine_ = engine(0, false, 0ms);
      EXPECT_EQ(checkVersion(*engine_).heldLocks, Calls{held(lock)}) << file;
    }
    // The other holder went out of scope with the block above, which frees the lock for this check
    // and for the next file.
    engine_ = engine(0, false, 0ms);
    EXPECT_TRUE(checkVersion(*engine_).heldLocks.empty()) << file;
  }
  EXPECT_EQ(run(0, false, 0ms), RunOutcome::Stamped);
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 1);
  // The lock taken here belongs to a temporary and goes again at the end of the statement.
  EXPECT_TRUE(platform::MachineLock::tryTake("KRUWEB_PADRAO.DAT")) << "let go at the run's end";
}

TEST_F(LocalRunLock, WithTheJournalTheJournalTablesRunRowRefusesTheRunAndNothingOfItStays) {
  // The journal tables made by a first run, and the version put back so that the next one runs.
  ASSERT_EQ(run(0, true, 0ms), RunOutcome::Stamped);
  engine_.reset();
  local_.product.exec("update TB_VERSAO set NU_VERSAO = 3300 where NU_VERSAO = 3400");
  dirs_.writeScript("insert_KRU.sql", local_.item(1) + "\r\n" + local_.item(2) + "\r\n");
  for (TestDatabase* database : {&local_.product, &local_.pel}) {
    EXPECT_EQ(lockRows(*database), 0) << "nothing of the lock committed";
  }

  // Another machine's run, which this machine's lock does not see, holding the PEL journal's row.
  local_.pel.connection().session().executeHeld(
      {"insert into RADUZIZOKRU_JOURNAL (script_file, line_sha256, occurrence, line_number) values ('', "
       "'run lock', 0, 0)",
       0});
  // The machine locks are free, so the run gets past them and fails on the uncommitted row above.
  // Holding the row in the PEL journal alone is enough to keep item 2 out of the product database.
  EXPECT_EQ(run(0, true, 0ms), RunOutcome::Refused);
  EXPECT_EQ(frontEnd_.messages(), Calls{refusal("the run row of the table raduzizokru_journal", "0 s")});
  EXPECT_EQ(local_.product.count("select * from " + local_.items + " where ID = 2"), 0);

  local_.pel.connection().session().releaseHeld();
  EXPECT_EQ(run(0, true, 0ms), RunOutcome::Stamped);
  // Two rows, so item 1 is there once although its line stood in both scripts.
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 2);
  engine_.reset();
  for (TestDatabase* database : {&local_.product, &local_.pel}) {
    EXPECT_EQ(lockRows(*database), 0) << "nothing of the lock committed";
  }
}

}  // namespace
}  // namespace engine
