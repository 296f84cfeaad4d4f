// Which script lines a rehearsal refuses, on each server's terms, found before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/RehearsalCheck.h"

namespace {

namespace fs = std::filesystem;
using db::Dialect;

// A row passes when rehearsalObstacles gives exactly the commands listed, in the order they stand
// in the line. The dialect decides how far a line is searched: "insert ...; commit" gives nothing
// on Firebird, which takes the line as one statement that does not begin with COMMIT, but gives
// COMMIT on PostgreSQL, which runs both statements.
TEST(RehearsalCheck, LinesThatWouldEndOrLeaveTheTransaction) {
  const struct {
    const char* line;
    Dialect dialect;
    // An obstacle is named by its keyword or function and not by the line's text: "Rollback
    // retain" counts as ROLLBACK, and a COPY is named by where it reads or writes.
    std::vector<std::string> commands;  // empty: the line can be rehearsed
    db::PlainStrings strings = db::PlainStrings::Standard;
  } cases[] = {
      {"commit", Dialect::Firebird, {"COMMIT"}},
      {"  COMMIT WORK;", Dialect::Firebird, {"COMMIT"}},
      {"/* done */ Rollback retain", Dialect::Firebird, {"ROLLBACK"}},
      {"savepoint s1", Dialect::Firebird, {"SAVEPOINT"}},
      {"release savepoint s1", Dialect::Firebird, {"RELEASE"}},
      {"set transaction read only", Dialect::Firebird, {"SET TRANSACTION"}},
      // What cannot run inside a transaction fails in the real run as in the rehearsal: rehearsed.
      {"create database 'x.fdb'", Dialect::Firebird, {}},
      {"execute block as begin in autonomous transaction do insert into t values (1); end",
       Dialect::Firebird,
       {"IN AUTONOMOUS TRANSACTION"}},
      {"insert into t (note) values ('commit')", Dialect::Firebird, {}},
      {"insert into t (id) values (1); commit", Dialect::Firebird, {}},
      {"update committed set x = 1", Dialect::Firebird, {}},
      {"-- commit", Dialect::Firebird, {}},
      {"vacuum", Dialect::Firebird, {}},
      {"end", Dialect::Firebird, {}},
      {"execute block as begin insert into t values (1); end", Dialect::Firebird, {}},
      {"execute block as begin execute statement 'insert into t values (1)' with autonomous transaction; end",
       Dialect::Firebird,
       {"WITH AUTONOMOUS TRANSACTION"}},
      {"EXECUTE BLOCK AS BEGIN IN AUTONOMOUS TRANSACTION DO EXECUTE STATEMENT 'x' WITH AUTONOMOUS "
       "TRANSACTION; END",
       Dialect::Firebird,
       {"IN AUTONOMOUS TRANSACTION", "WITH AUTONOMOUS TRANSACTION"}},
      {"insert into t (note) values ('with autonomous transaction')", Dialect::Firebird, {}},
      {"select dblink_exec('x') from rdb$database", Dialect::Firebird, {}},
      {"insert into t (id) values (1); commit", Dialect::PostgreSQL, {"COMMIT"}},
      {"-- commit", Dialect::PostgreSQL, {}},
      {"/* a /* nested */ commit */ select 1", Dialect::PostgreSQL, {}},
      {"select 'a;commit'", Dialect::PostgreSQL, {}},
      {"select E'\\';commit'", Dialect::PostgreSQL, {}},
      {"do $x$ begin commit; end $x$", Dialect::PostgreSQL, {}},
      {"END", Dialect::PostgreSQL, {"END"}},
      {"abort", Dialect::PostgreSQL, {"ABORT"}},
      {"prepare transaction 'p'", Dialect::PostgreSQL, {"PREPARE TRANSACTION"}},
      {"VACUUM ANALYZE dbkru.t", Dialect::PostgreSQL, {}},
      {"create index concurrently i on t (x)", Dialect::PostgreSQL, {}},
      {"create index i on t (x)", Dialect::PostgreSQL, {}},
      {"alter system set work_mem = '8MB'", Dialect::PostgreSQL, {}},
      {"create database x", Dialect::PostgreSQL, {}},
      // What acts outside the transaction.
      {"select dblink_exec('host=x', 'insert into t values (1)')", Dialect::PostgreSQL, {"dblink_exec"}},
      {"select * from dblink('c', 'select 1') as r(a int)", Dialect::PostgreSQL, {"dblink"}},
      {"select dblink_send_query('c', 'delete from t')", Dialect::PostgreSQL, {"dblink_send_query"}},
      {"select 'dblink_exec(1)'", Dialect::PostgreSQL, {}},
      {"copy dbkru.t to program 'gzip > /tmp/t.gz'", Dialect::PostgreSQL, {"COPY ... TO PROGRAM"}},
      {"COPY dbkru.t TO '/tmp/t.csv' WITH (FORMAT csv)", Dialect::PostgreSQL, {"COPY ... TO a file"}},
      {"copy (select 1) to '/tmp/x'", Dialect::PostgreSQL, {"COPY ... TO a file"}},
      {"copy t from program 'cat /etc/hostname'", Dialect::PostgreSQL, {"COPY ... FROM PROGRAM"}},
      {"copy t to stdout with (format csv)", Dialect::PostgreSQL, {}},
      {"copy t from '/tmp/t.csv'", Dialect::PostgreSQL, {}},
      {"select lo_export(oid, '/tmp/x') from pg_largeobject_metadata", Dialect::PostgreSQL, {"lo_export"}},
      // What changes how the server reads the lines' strings.
      {"set standard_conforming_strings = off", Dialect::PostgreSQL, {"standard_conforming_strings"}},
      {"select set_config('standard_conforming_strings', 'off', false)", Dialect::PostgreSQL, {"set_config"}},
      // A backslash before a quote: as the standard reads it, and as a database with
      // standard_conforming_strings off reads it, where it hides nothing.
      {"select '\\''; commit; --'", Dialect::PostgreSQL, {}},
      {"select '\\''; commit; --'", Dialect::PostgreSQL, {"COMMIT"}, db::PlainStrings::BackslashEscapes},
      {"select 'a\\\\'; commit", Dialect::PostgreSQL, {"COMMIT"}, db::PlainStrings::BackslashEscapes},
      {"select 'it''s; commit'", Dialect::PostgreSQL, {}, db::PlainStrings::BackslashEscapes},
      {"rollback; savepoint a", Dialect::PostgreSQL, {"ROLLBACK", "SAVEPOINT"}},
      {"begin", Dialect::PostgreSQL, {}},
      {"", Dialect::PostgreSQL, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> commands;
    // Rows that differ in nothing but the last argument show that the same text can be rehearsed
    // on one database and refused on another.
    for (const engine::LineObstacle& obstacle : engine::rehearsalObstacles(c.line, c.dialect, c.strings)) {
      commands.push_back(obstacle.command);
      // Here a reason has to exist and no more; its wording is compared in the next test, through
      // refusalText.
      EXPECT_FALSE(obstacle.reason.empty()) << c.line;
    }
    // The dialect is printed because some lines stand in the table once for each server with
    // different answers, so the text alone would not tell which row failed. EXPECT lets the
    // remaining rows run after a failure.
    EXPECT_EQ(commands, c.commands) << c.line
                                    << (c.dialect == Dialect::Firebird ? " (Firebird)" : " (PostgreSQL)");
  }
}

// Line numbers as a pass reads the lines: CR LF and LF end a line, a Ctrl-Z where a line begins ends the
// file; a missing script is left to the rehearsal itself.
TEST(RehearsalCheck, RefusedLinesOfEveryPassWithTheirNumbers) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("rehearsal-check-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  std::ofstream(dir / "insert_KRU_p.sql", std::ios::binary)
      << "insert into t values (1)\r\n\r\ncommit\r\nend\n";
  std::ofstream(dir / "insert_option_KRU_p.sql", std::ios::binary) << "select lo_export(1, '/tmp/x')\n\x1a"
                                                                      "commit\n";
  // The directory is handed over with its trailing separator, as
  // ScratchDirectories::scriptDirectory does. The Estadual plan reads the two scripts written
  // above, in that order.
  const std::vector<engine::PassPlan> passes =
      engine::plannedPasses(engine::InstallationType::Estadual, dir.string() + "/", "");

  const std::vector<engine::RefusedLine> refused = engine::rehearsalRefusals(passes, Dialect::PostgreSQL);

  // Two from the first script and one from the second; a commit read past the Ctrl-Z would make a
  // fourth. ASSERT, because the lines below index up to refused[2].
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(engine::refusalText(refused[0]),
            "insert_KRU_p.sql line 3 cannot be rehearsed (COMMIT): it would end or change the rehearsal's "
            "transaction");
  EXPECT_EQ(refused[1].number, 4);
  EXPECT_EQ(refused[1].command, "END");
  // Numbering starts again at 1 in each script, and the reason differs from the one for COMMIT:
  // the line leaves the transaction alone, but its effect lies outside it.
  EXPECT_EQ(
      engine::refusalText(refused[2]),
      "insert_option_KRU_p.sql line 1 cannot be rehearsed (lo_export): it writes a file or runs a program "
      "on the server, which no rollback undoes");

  // Without the first script its two refusals go and lo_export remains: the absent file adds no
  // refusal of its own and does not keep the next pass from being checked.
  fs::remove(dir / "insert_KRU_p.sql");
  EXPECT_EQ(engine::rehearsalRefusals(passes, Dialect::PostgreSQL).size(), 1u);
  fs::remove_all(dir);
}

}  // namespace
