// What the check says of script lines before anything connects, from the rules the run applies to them,
// and what a rehearsal cannot prove.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/RehearsalLimits.h"
#include "engine/ScriptNotes.h"
#include "tests/engine/ScriptNoteCases.h"

namespace {

namespace fs = std::filesystem;
using db::Dialect;
using engine::NoteKind;

using enginetest::kEmpty;
using enginetest::kMark;
using enginetest::kStop;
using enginetest::kUpdateEverything;
using enginetest::NoteCase;
using enginetest::noteCases;

// Keeps the order and drops the kinds, so a comparison with the table's notes covers wording,
// number and sequence at once. A line without notes gives an empty list, which must equal an empty
// list in the table.
std::vector<std::string> texts(const std::vector<engine::LineNote>& notes) {
  std::vector<std::string> out;
  for (const engine::LineNote& note : notes) {
    out.push_back(note.text);
  }
  return out;
}

TEST(ScriptNotes, EachLineAsTheRunWillTakeIt) {
  for (const NoteCase& c : noteCases()) {
    EXPECT_EQ(texts(engine::lineNotes(c.line, c.dialect)), c.notes)
        << c.line << (c.dialect == Dialect::Firebird ? " (Firebird)" : " (PostgreSQL)");
  }
}

// Each front() relies on the line having at least one note. Warning and NotProvable share the word
// "warning", so the kind can't be told back from the word.
TEST(ScriptNotes, KindsOfTheNotes) {
  EXPECT_EQ(engine::lineNotes("select 12:30", Dialect::PostgreSQL).front().kind, NoteKind::StopsRun);
  EXPECT_EQ(engine::lineNotes("", Dialect::PostgreSQL).front().kind, NoteKind::Fails);
  EXPECT_EQ(engine::lineNotes("update t set a = 1", Dialect::PostgreSQL).front().kind, NoteKind::Warning);
  EXPECT_EQ(engine::noteKindWord(NoteKind::StopsRun), "stops-run");
  EXPECT_EQ(engine::noteKindWord(NoteKind::Fails), "fails");
  EXPECT_EQ(engine::noteKindWord(NoteKind::Warning), "warning");
  EXPECT_EQ(engine::noteKindWord(NoteKind::NotProvable), "warning");
}

class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id keep tests that run at the same time out of each other's
    // folder, as in script_notes_WhatARehearsalCannotProve_4711.
    folder_ =
        fs::temp_directory_path() /
        ("script_notes_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps CR LF and byte order marks exactly as given. The stream is a temporary, so
  // it is flushed and closed before the path is returned and the file can be read at once.
  std::string script(const std::string& name, const std::string& bytes) const {
    const fs::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  // Only the number, file and query matter to these tests; the log name and failure policy are
  // fixed fillers.
  static engine::PassPlan pass(int number, const std::string& file, engine::PassQuery query) {
    return {number, file, "log.txt", query, engine::FailurePolicy::Counted};
  }

  fs::path folder_;
};

// The line reader of the passes decides what a line is: the first mark of a file is skipped, a later one
// is not; a file ending in CR LF CR LF ends with an empty line; a script that cannot be read is passed
// over.
TEST_F(ScriptFiles, LinesAreNumberedAsAPassReadsThem) {
  const std::string first = script("insert_KRU_p.sql",
                                   "\xEF\xBB\xBFinsert into t values (1)\r\n"
                                   "\xEF\xBB\xBFinsert into t values (2)\r\n"
                                   "insert into t values (12:30)\r\n"
                                   "\r\n");
  const std::string second = script("insert_option_KRU_p.sql", "update t set a = 1");
  const std::vector<engine::ScriptNote> notes =
      engine::scriptNotes({pass(1, first, engine::PassQuery::Product),
                           pass(2, (folder_ / "missing.sql").string(), engine::PassQuery::Product),
                           pass(2, second, engine::PassQuery::Product)},
                          Dialect::PostgreSQL);

  std::vector<std::string> shown;
  for (const engine::ScriptNote& note : notes) {
    shown.push_back(engine::noteText(note));
  }
  // Notes come in pass order, then line order, and name the file without its folder.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"insert_KRU_p.sql line 2: " + std::string(kMark),
                                      "insert_KRU_p.sql line 3: " + std::string(kStop),
                                      "insert_KRU_p.sql line 4: " + std::string(kEmpty),
                                      "insert_option_KRU_p.sql line 1: " + std::string(kUpdateEverything)}));
  // Asserted rather than expected, because back() below needs a note to return.
  ASSERT_EQ(notes.size(), 4U);
  EXPECT_TRUE(engine::stopsRun(notes));
  EXPECT_FALSE(engine::stopsRun({notes.back()}));
}

TEST_F(ScriptFiles, WhatARehearsalCannotProve) {
  const std::string product = script("insert_KRU.sql",
                                     "create table NEW_T (ID integer)\n"
                                     "insert into NEW_T (ID) values (1)\n"
                                     "insert into OLD_T (ID) values (gen_id(G_OLD, 1))\n"
                                     "insert into \"NEW_T\" (ID) values (2)\n");
  const std::string options = script(
      "insert_option_KRU.sql", "alter table OLD_T add X integer\nupdate OLD_T set X = 1 where ID = 1\n");
  // NEW_T was created through the product query, so its use here through the PEL query must add no
  // note.
  const std::string pel = script("insert_PEL.sql", "insert into NEW_T (ID) values (3)\n");
  const std::vector<engine::ScriptNote> notes = engine::unprovableLines(
      {pass(1, product, engine::PassQuery::Product), pass(2, options, engine::PassQuery::Product),
       pass(3, pel, engine::PassQuery::Pel)},
      Dialect::Firebird);

  std::vector<std::string> shown;
  for (const engine::ScriptNote& note : notes) {
    EXPECT_EQ(note.kind, NoteKind::NotProvable) << note.text;
    shown.push_back(engine::noteText(note));
  }
  // Both DDL notes end in this text; the generator note doesn't, since its reason is the rollback
  // and not the commit.
  const std::string commitRule =
      "; Firebird's DDL takes effect at its commit, which a rehearsal never reaches, so it may fail here "
      "though the real run runs it";
  EXPECT_EQ(
      shown,
      (std::vector<std::string>{
          "insert_KRU.sql line 2: not provable: it uses NEW_T, which insert_KRU.sql line 1 creates" +
              commitRule,
          "insert_KRU.sql line 3: not provable: GEN_ID changes a sequence or generator, which the rollback "
          "does not undo: the real run takes other values",
          "insert_option_KRU.sql line 2: not provable: it uses OLD_T, which insert_option_KRU.sql line 1 "
          "alters" +
              commitRule}))
      << "a quoted name is not followed, and the PEL database is another connection";

  const std::string state =
      script("insert_KRU_p.sql",
             "create table dbkru.n (id integer)\n"
             "insert into dbkru.n (id) values (nextval('dbkru.s'))\n"
             "alter table dbkru.n add constraint u unique (id) deferrable initially deferred\n"
             "insert into dbkru.n (id) values (1)\n");
  const std::vector<engine::ScriptNote> stateNotes =
      engine::unprovableLines({pass(1, state, engine::PassQuery::Product)}, Dialect::PostgreSQL);
  // The count must hold before the notes are read by index.
  ASSERT_EQ(stateNotes.size(), 2U) << "PostgreSQL's DDL is transactional";
  EXPECT_EQ(stateNotes[0].line, 2);
  // The note gives the function's name in capitals though the script writes it in small letters.
  EXPECT_NE(stateNotes[0].text.find("NEXTVAL"), std::string::npos);
  EXPECT_EQ(stateNotes[1].line, 3);
  EXPECT_NE(stateNotes[1].text.find("deferred constraint"), std::string::npos);
}

}  // namespace
