#include "tests/cli/KilledProgramSessions.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/engine/TestDatabase.h"
#endif

namespace clitest {

#ifdef _WIN32
namespace {

using enginetest::TestDatabase;

bool underWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// How long the killed program's sessions may take to reach the point where the server would end them.
constexpr std::chrono::seconds kEndWithin{60};
constexpr std::chrono::milliseconds kLookEvery{20};

// Ends the PostgreSQL sessions named `applicationName` that wait for their client; true when only those
// running a statement that waits on a lock or sleeps are left.
bool endPostgreSqlSessions(TestDatabase& server, const std::string& applicationName) {
  // A transaction keeps what it read of the activity until told not to.
  server.count("select pg_stat_clear_snapshot()");
  const std::string of = "from pg_stat_activity where application_name = '" + applicationName + "'";
  server.count("select pg_terminate_backend(pid) " + of + " and state <> 'active'");
  server.count("select pg_stat_clear_snapshot()");
  return server.count("select pid " + of +
                      " and (state <> 'active' or wait_event_type is distinct from 'Lock' and wait_event is "
                      "distinct from 'PgSleep')") == 0;
}

// Ends the attachments of process `processId` to the Firebird database `attachName` that run no
// statement; true when none is left.
bool endFirebirdAttachments(const std::string& attachName, unsigned long processId) {
  // A new attachment each time: the monitoring tables are a snapshot of the transaction that read them.
  TestDatabase database(TestDatabase::Server::Firebird, attachName);
  const std::string ofTheProcess =
      "mon$remote_pid = " + std::to_string(processId) + " and mon$attachment_id <> current_connection";
  database.exec("delete from mon$attachments where " + ofTheProcess +
                " and not exists (select 1 from mon$statements s where s.mon$attachment_id = "
                "mon$attachments.mon$attachment_id and s.mon$state = 1)");
  TestDatabase fresh(TestDatabase::Server::Firebird, attachName);
  return fresh.count("select 1 from mon$attachments where " + ofTheProcess) == 0;
}

}  // namespace
#endif

ProcessResult runConnectedProgramKilledWhen(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& directory,
                                            const std::map<std::string, std::string>& environment,
                                            const std::function<bool()>& killWhen) {
#ifdef _WIN32
  if (underWine()) {
    static int runs = 0;
    const std::string applicationName = "killed run " + std::to_string(++runs) + " of test process " +
                                        std::to_string(::GetCurrentProcessId());
    std::map<std::string, std::string> marked = environment;
    marked["PGAPPNAME"] = applicationName;
    ProcessResult result = runProcessKilledWhen(program, arguments, directory, marked, killWhen);
    TestDatabase postgreSql(TestDatabase::Server::PostgreSql, "pop11");
    const auto deadline = std::chrono::steady_clock::now() + kEndWithin;
    for (;;) {
      const bool postgreSqlDone = endPostgreSqlSessions(postgreSql, applicationName);
      const bool productDone = endFirebirdAttachments(enginetest::kProductAttachName, result.processId);
      const bool pelDone = endFirebirdAttachments(enginetest::kPelAttachName, result.processId);
      if (postgreSqlDone && productDone && pelDone) {
        return result;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the killed program's sessions did not come to wait for it within 60 s");
      }
      std::this_thread::sleep_for(kLookEvery);
    }
  }
#endif
  return runProcessKilledWhen(program, arguments, directory, environment, killWhen);
}

}  // namespace clitest
