/*
 * Keeps two runs from writing to the same database at once, and tells which locks are held without
 * taking them. Taking is all or nothing: a round that meets a busy lock gives back what it took,
 * sleeps briefly and starts over until the deadline. Each lock taken leaves behind its own way
 * out, either a machine lock object or a stored release function, and release() works through
 * both. The stored functions refer to the caller's connection and query, so these must outlive the
 * RunLock.
 */
#include "engine/RunLock.h"

#include <thread>
#include <utility>

#include "db/DbError.h"
#include "db/Session.h"
#include "db/StatementText.h"
#include "db/TZConnection.h"
#include "db/TZQuery.h"

namespace engine {

namespace {

// How often a waiting run asks again.
constexpr std::chrono::milliseconds kRetryEvery{100};

const std::string kKey = std::to_string(kRunLockKey);

// Replaces whatever SQL and result the query had, so a caller must not be in the middle of reading
// from it. The rows are fetched before the query is closed again.
std::vector<std::vector<std::optional<std::string>>> rowsOf(db::TZQuery& query, const std::string& sql) {
  query.Close();
  query.ClearSQL();
  query.SetSQL(sql);
  query.Open();
  auto rows = query.RowsAsText();
  query.Close();
  return rows;
}

// No rows, a row without columns and a NULL all count as not equal.
bool firstIs(const std::vector<std::vector<std::optional<std::string>>>& rows, const char* value) {
  return !rows.empty() && !rows.front().empty() && rows.front().front() == value;
}

bool isFirebird(const LockedDatabase& database) {
  return database.connection.dialect() == db::Dialect::Firebird;
}

// The machine lock's name: the database's file name, without its folder.
std::string machineLockOf(const db::TZConnection& connection) {
  // Both kinds of slash count: C:\data\KRU.FDB gives KRU.FDB. Databases with the same file name in
  // different folders therefore share one lock name.
  const std::string& name = connection.Database;
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string advisoryLockText(const db::TZConnection& connection) {
  return "the advisory lock " + kKey + " of the PostgreSQL database " + connection.Database;
}

std::string machineLockText(const db::TZConnection& connection) {
  return "the lock " + platform::MachineLock::location(machineLockOf(connection));
}

std::string journalRowText(const std::string& table) {
  return "the run row of the table " + table;
}

// Whole seconds are shown as such: 2000 gives "2 s", 1500 gives "1500 ms".
std::string durationText(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// `lock` is a phrase with its article, as the three functions above build it, to fit after
// "holds".
std::string busyText(const std::string& lock, std::chrono::milliseconds wait) {
  return "Another run of this database holds " + lock + " and did not let it go within " +
         durationText(wait) + ": wait for that run to end, or end it, then run again.";
}

// Waits between two tries, never past the deadline; whether there is time left for another try.
bool waitForRetry(std::chrono::steady_clock::time_point deadline) {
  // A wait of 0 ends here after the first try.
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) {
    return false;
  }
  // With 30 ms left it sleeps 30 ms instead of 100 and still returns true, so there is one last
  // try at the deadline.
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryEvery, deadline - now));
  return true;
}

// The insert a run holds uncommitted in the journal table: a key no line has (occurrence 0), so it never
// meets a line's row, and another run's same insert fails while it is held.
std::string journalRowInsert(const std::string& table) {
  return "insert into " + table +
         " (script_file, line_sha256, occurrence, line_number) values ('', 'run lock', 0, 0)";
}

}  // namespace

// On a busy lock it returns with the earlier ones still held; letting them go is up to the caller.
std::optional<std::string> RunLock::tryTake(const std::vector<LockedDatabase>& databases) {
  for (const LockedDatabase& database : databases) {
    if (isFirebird(database)) {
      std::optional<platform::MachineLock> lock =
          platform::MachineLock::tryTake(machineLockOf(database.connection));
      if (!lock) {
        return machineLockText(database.connection);
      }
      machineLocks_.push_back(std::move(*lock));
      continue;
    }
    db::TZQuery& query = database.query;
    // pg_try_advisory_lock answers at once instead of waiting; "t" is PostgreSQL's text for true.
    if (!firstIs(rowsOf(query, "select pg_try_advisory_lock(" + kKey + ")"), "t")) {
      return advisoryLockText(database.connection);
    }
    // Added only once the lock is held, so release() never unlocks what was not taken.
    releases_.push_back([&query, &connection = database.connection] {
      // On a closed connection there is nothing to unlock, as the lock went with the session.
      if (connection.Connected()) {
        rowsOf(query, "select pg_advisory_unlock(" + kKey + ")");
      }
    });
  }
  return std::nullopt;
}

RunLock RunLock::take(const std::vector<LockedDatabase>& databases, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    RunLock lock;
    const std::optional<std::string> busy = lock.tryTake(databases);
    if (!busy) {
      return lock;
    }
    // Let go before the sleep: a run that kept one database while waiting for another could block
    // a run that takes them in the other order.
    lock.release();
    if (!waitForRetry(deadline)) {
      throw RunLockBusy(busyText(*busy, wait));
    }
  }
}

void RunLock::holdJournal(const LockedDatabase& database, const std::string& table,
                          std::chrono::milliseconds wait) {
  if (!isFirebird(database)) {
    return;
  }
  const db::StatementText insert{journalRowInsert(table), 0};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    try {
      database.connection.session().executeHeld(insert);
      // The row stays uncommitted until this runs, and the lock lasts just as long.
      releases_.push_back([&connection = database.connection] {
        if (connection.Connected()) {
          connection.session().releaseHeld();
        }
      });
      return;
    } catch (const db::ConnectionLost&) {
      // A lost connection goes to the caller at once, without being retried or reported as a busy
      // journal.
      throw;
    } catch (const db::DbError&) {
      // The journal was written to moments ago, so what fails here is another transaction's row.
      if (!waitForRetry(deadline)) {
        throw RunLockBusy(busyText(journalRowText(table), wait));
      }
    }
  }
}

// The source is cleared explicitly, as a release function left in it would drop the lock when the
// source is destroyed.
RunLock::RunLock(RunLock&& other) noexcept
    : machineLocks_(std::move(other.machineLocks_)), releases_(std::move(other.releases_)) {
  other.machineLocks_.clear();
  other.releases_.clear();
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  // Without this test, assigning a lock to itself would let its own locks go.
  if (this != &other) {
    release();
    machineLocks_ = std::move(other.machineLocks_);
    releases_ = std::move(other.releases_);
    other.machineLocks_.clear();
    other.releases_.clear();
  }
  return *this;
}

RunLock::~RunLock() {
  release();
}

// Each function has its own try, so one failure does not keep the others from running. Clearing
// the lists makes a second call do nothing, as when the destructor follows the call in take().
void RunLock::release() noexcept {
  for (auto& let : releases_) {
    try {
      let();
    } catch (...) {
      // The server drops the lock with the connection anyway.
    }
  }
  releases_.clear();
  // Machine locks go last, after the journal row, so the row is not given up later than the lock
  // that guards the same database.
  machineLocks_.clear();
}

// The pg_locks query does not leave out the asking session, so it must run before this connection
// takes the lock itself. PostgreSQL shows a 64-bit key in two halves, hence the shift by 32 for
// classid and the mask for objid; objsubid 1 marks a key given as one number.
std::vector<std::string> heldRunLocks(const std::vector<LockedDatabase>& databases) {
  std::vector<std::string> held;
  for (const LockedDatabase& database : databases) {
    std::string lock;
    if (isFirebird(database)) {
      if (platform::MachineLock::heldElsewhere(machineLockOf(database.connection))) {
        lock = machineLockText(database.connection);
      }
    } else if (!rowsOf(database.query,
                       "select cast(pid as varchar(11)) from pg_locks where locktype = 'advisory' and granted"
                       " and database = (select oid from pg_database where datname = current_database())"
                       " and classid = " +
                           std::to_string(kRunLockKey >> 32) +
                           " and objid = " + std::to_string(kRunLockKey & 0xFFFFFFFF) + " and objsubid = 1")
                    .empty()) {
      lock = advisoryLockText(database.connection);
    }
    if (!lock.empty()) {
      held.push_back("Another run of this database holds " + lock +
                     " now: what is shown here may no longer hold when that run ends.");
    }
  }
  return held;
}

}  // namespace engine
