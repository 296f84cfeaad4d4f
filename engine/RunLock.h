#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MachineLock.h"

namespace db {
class TZConnection;
class TZQuery;
}  // namespace db

namespace engine {

// The PostgreSQL advisory lock key of a run: the bytes of "RADUZIZO" as one big-endian number. The
// server keeps advisory locks per database, so the key with the database names the lock; pg_locks shows
// it as classid 1380009045, objid 1514756687, objsubid 1.
inline constexpr long long kRunLockKey = 5927093717973949007LL;

// Another run holds a lock this run needs and did not let it go in time; the text names the lock and
// says what to do.
class RunLockBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A database a run writes to, connected, with the query that runs on its connection.
struct LockedDatabase {
  db::TZConnection& connection;
  db::TZQuery& query;
};

// The locks one run holds on the databases it writes to, for as long as it lives.
// PostgreSQL: the session-level advisory lock kRunLockKey on the run's own connection, which the server
// drops with the connection. Firebird: the machine lock named after the database's file (MachineLock.h),
// and with the journal a row of the journal table inserted by a transaction of the run's attachment that
// is never committed (holdJournal()), which the server drops with the attachment.
class RunLock {
 public:
  // Takes the locks of `databases`, trying again until `wait` has passed while another run holds one.
  // Throws RunLockBusy naming the lock still held, having let go of what it took; what the server or the
  // system meets otherwise (db::DbError, platform::MachineLockError) escapes the same way.
  static RunLock take(const std::vector<LockedDatabase>& databases, std::chrono::milliseconds wait);

  // Firebird with the journal: also holds the journal table's run row (see above) through `database`'s
  // attachment, waiting as take() does. Nothing on PostgreSQL, where the advisory lock is enough.
  void holdJournal(const LockedDatabase& database, const std::string& table, std::chrono::milliseconds wait);

  RunLock(RunLock&&) noexcept;
  RunLock& operator=(RunLock&&) noexcept;  // lets this one's locks go first
  ~RunLock();                              // lets every lock go; never throws

 private:
  RunLock() = default;
  // Takes what is free; the description of the first lock another run holds, or nothing when all are
  // taken.
  std::optional<std::string> tryTake(const std::vector<LockedDatabase>& databases);
  void release() noexcept;

  std::vector<platform::MachineLock> machineLocks_;
  std::vector<std::function<void()>> releases_;  // each lets one database's lock go; may throw
};

// The locks of `databases` another run holds now, each as a sentence for the operator; takes none and
// writes nothing (for the check and the rehearsal). PostgreSQL reads pg_locks; Firebird asks the
// machine lock. Throws what the server or the system meets.
std::vector<std::string> heldRunLocks(const std::vector<LockedDatabase>& databases);

}  // namespace engine
