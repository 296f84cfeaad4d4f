// The check's notes against what the real servers do with each line of the notes' table: a line the
// check says stops the run is refused when it is set, a line it says fails fails with the server's error,
// and every other line runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "db/DbError.h"
#include "tests/engine/ScriptNoteCases.h"
#include "tests/engine/SharedTablesLock.h"
#include "tests/engine/TestDatabase.h"

namespace {

using enginetest::TestDatabase;

// With the search position fixed at 0, rfind can match only at the very start and doesn't scan the
// rest: "fails: x" gives 0, while "it fails: x" gives npos.
bool startsWith(const std::string& text, const char* lead) {
  return text.rfind(lead, 0) == 0;
}

class NotesOnTheServer : public ::testing::TestWithParam<db::Dialect> {
 protected:
  void SetUp() override {
    // The procedure goes before the table, because Firebird refuses to drop a table that a
    // procedure still depends on. The other dialect gets a harmless select in its place.
    database_.tryExec(dialect() == db::Dialect::Firebird ? "drop procedure notes_p" : "select 1");
    database_.tryExec("drop table notes_t");
    // Unlike the drops, this goes through exec, so a failure to create the table throws and the
    // test doesn't go on without it.
    database_.exec(
        "create table notes_t (id integer, a integer, b integer, c integer, x integer, y integer, s "
        "varchar(20))");
  }
  void TearDown() override {
    if (dialect() == db::Dialect::Firebird) {
      database_.tryExec("drop procedure notes_p");
    }
    database_.tryExec("drop table notes_t");
  }

  static db::Dialect dialect() { return GetParam(); }

  enginetest::SharedTablesLock lock_;  // first in, last out
  TestDatabase database_{
      dialect() == db::Dialect::Firebird ? TestDatabase::Server::Firebird : TestDatabase::Server::PostgreSql,
      dialect() == db::Dialect::Firebird ? enginetest::kProductAttachName : "pop11"};
};

// The table is made once per server, not once per line. The lines run in table order and each
// success is committed, so a later line sees what earlier ones left behind.
TEST_P(NotesOnTheServer, EachLineDoesWhatItsNotesSay) {
  for (const enginetest::NoteCase& c : enginetest::noteCases()) {
    if (c.dialect != dialect()) {
      continue;
    }
    SCOPED_TRACE(std::string("line: ") + c.line);
    const bool stops =
        std::ranges::any_of(c.notes, [](const std::string& n) { return startsWith(n, "the run stops"); });
    const bool fails =
        std::ranges::any_of(c.notes, [](const std::string& n) { return startsWith(n, "fails: "); });
    try {
      database_.exec(c.line);
      EXPECT_FALSE(stops || fails) << "the line ran";
    } catch (const db::DbError& e) {
      const std::string error = e.what();
      // A line with both kinds of note is judged as one that stops the run, and its error must
      // match in full.
      if (stops) {
        EXPECT_EQ(error, "Incorrect token followed by \":\"");
      } else if (fails) {
        // The assertion leaves the whole test, so the remaining lines go unchecked, but it keeps a
        // null pointer from reaching find below.
        ASSERT_NE(c.serverSays, nullptr) << "the table names no error for a line that fails";
        EXPECT_NE(error.find(c.serverSays), std::string::npos) << error;
      } else {
        ADD_FAILURE() << "the line failed though the check has no failure for it: " << error;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothServers, NotesOnTheServer,
                         ::testing::Values(db::Dialect::Firebird, db::Dialect::PostgreSQL),
                         [](const ::testing::TestParamInfo<db::Dialect>& info) {
                           // The returned word becomes the end of the test's name, so it must be
                           // unique and hold only characters GoogleTest accepts there.
                           return info.param == db::Dialect::Firebird ? std::string("Firebird")
                                                                      : std::string("PostgreSql");
                         });

}  // namespace
