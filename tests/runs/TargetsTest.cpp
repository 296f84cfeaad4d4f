// The targets file, which targets share a database and their log folders, and the summary, without a
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/Summary.h"
#include "runs/Targets.h"

namespace {

// Seven lines give four targets: both comment lines, one of them indented, and the blank line are
// skipped, and the CR before a line end is no part of the server.
TEST(TargetsFile, LinesNameAStateAndAServer) {
  const std::vector<runs::Target> targets = runs::parseTargets(
      "# the states of the north\n"
      "sp;10.0.0.5\r\n"
      "\n"
      "   \"SP - 11\" ; db11.example  \n"
      "\t# indented comment\n"
      "RN - 84;db\n"
      "\"\";db\n",
      "t.txt");
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].uf, "sp");
  // uf keeps the state as typed, while state holds the list entry it resolves to: sp stands for SP
  // - 11.
  EXPECT_EQ(targets[0].state.text, "SP - 11");
  EXPECT_EQ(targets[0].server, "10.0.0.5");
  EXPECT_EQ(targets[1].uf, "SP - 11");
  EXPECT_EQ(targets[1].server, "db11.example");
  EXPECT_EQ(targets[2].state.text, "RN - 84");
  EXPECT_EQ(targets[3].state.index, 27) << "the empty entry, database pop";
}

TEST(TargetsFile, ABadLineIsRefusedWithItsNumber) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"sp;a\nsp 10.0.0.5\n", "t.txt line 2: no ';' between the state and the server"},
      {"sp;\n", "t.txt line 1: no server address after the ';'"},
      {"#\n\nxx;a\n", "t.txt line 3: no state of the list is \"xx\""},
      {"\"SP - 11;a\n", "t.txt line 1: the state's closing quote is missing"},
      {"\"SP - 11\" a;b\n", "t.txt line 1: a ';' must follow the quoted state"},
      {"sp;a;b\n", "t.txt line 1: more than a state and a server"},
      {"sp - 1;a\n", "t.txt line 1: no state of the list is \"sp - 1\""},
      {"sp;db\x1Ax\n", "t.txt line 1: the server address holds a control character (0x1a)"},
      {"sp;db\rx\n", "t.txt line 1: the server address holds a control character (0x0d)"},
  };
  for (const auto& c : cases) {
    // The message is compared whole, so the exception is caught here instead of by EXPECT_THROW.
    // ADD_FAILURE records an accepted line and lets the remaining cases run.
    try {
      runs::parseTargets(c.text, "t.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const runs::TargetsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A file that cannot be read raises the same exception type as a bad line, so one handler serves
  // both.
  EXPECT_THROW(runs::readTargetsFile("/nonexistent/targets.txt"), runs::TargetsError);
}

// Each group's log folder is its own: the database alone while every target is on one server, the
// server beside it once there are several, written so that Linux and Windows take it as one name and no
// two folders meet, not even by case.
TEST(TargetGroups, EveryGroupHasALogFolderOfItsOwn) {
  // The state decides the database part: SP - 11 gives pop11, MS - 84 gives pop84. In the first
  // case a blank after the address makes no second server, and the target without a state (index
  // -1) gets no folder, nor does its server bring addresses into the other names.
  const auto sp = [](const std::string& server) { return runs::Target{"sp", {25, "SP - 11"}, server}; };
  const auto ms = [](const std::string& server) { return runs::Target{"ms", {11, "MS - 84"}, server}; };
  const runs::Target none{"xx", {-1, "xx"}, "other"};
  const struct {
    std::vector<runs::Target> targets;
    std::vector<std::string> folders;
  } cases[] = {
      {{sp("10.0.0.5"), ms("10.0.0.5 "), none}, {"pop11/", "pop84/", ""}},
      {{sp("10.0.0.5"), sp("db11.example"), ms("10.0.0.5")},
       {"pop11@10.0.0.5/", "pop11@db11.example/", "pop84@10.0.0.5/"}},
      {{sp("127.0.0.1"), sp("localhost"), sp(" localhost")}, {"pop11@127.0.0.1/", "pop11@localhost/"}},
      {{sp("::1"), sp("fe80::1%eth0"), sp("a/b\\c:d*e?f\"g<h>i|j")},
       {"pop11@__1/", "pop11@fe80__1_eth0/", "pop11@a_b_c_d_e_f_g_h_i_j/"}},
      {{sp("db."), sp("db"), sp(""), sp("\t")}, {"pop11@db_/", "pop11@db/", "pop11@default-host/"}},
      {{sp("a:b"), sp("a_b"), sp("DB"), sp("db"), sp("a+b")},
       {"pop11@a_b/", "pop11@a_b-2/", "pop11@DB/", "pop11@db-2/", "pop11@a_b-3/"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> folders;
    // Targets that share a database and a server form one group, so folders can be fewer than
    // targets. A number is added when a cleaned name is already in use: a:b becomes a_b, so the
    // later a_b becomes a_b-2 and a+b becomes a_b-3.
    for (const runs::TargetGroup& group : runs::groupByDatabase(c.targets)) {
      folders.push_back(group.logFolder);
    }
    EXPECT_EQ(folders, c.folders) << c.folders.front();
  }
}

// Seconds get one decimal, 12.345 becoming 12.3. A field with a comma or a quote is wrapped in
// quotes, with its inner quotes doubled.
TEST(Summary, CsvQuotesWhatWouldSplitAField) {
  const std::vector<runs::SummaryRow> rows = {
      {"SP - 11", "pop11", "127.0.0.1", "not stamped", 20000, 3, 1, "pop11/", 12.345},
      {"x,\"y\"", "", "a", "refused", 0, 0, 0, "", 0},
  };
  EXPECT_EQ(runs::summaryCsv(rows),
            "target,database,server,outcome,statements,failed_counted,failed_log_only,log_folder,seconds\r\n"
            "SP - 11,pop11,127.0.0.1,not stamped,20000,3,1,pop11/,12.3\r\n"
            "\"x,\"\"y\"\"\",,a,refused,0,0,0,,0.0\r\n");
  const std::string table = runs::summaryTable(rows);
  EXPECT_NE(table.find("SP - 11  pop11     127.0.0.1  not stamped  20000       3 / 1"), table.npos) << table;
}

// What the operator typed as a target or a server never reaches a spreadsheet as a formula.
TEST(Summary, CsvCellsThatASpreadsheetWouldRunAsAFormulaStayText) {
  // The apostrophe goes in before the CSV quoting, so a cell can carry both, as the one with a CR
  // does. The first character decides: a=b and db-1 stay as typed.
  const struct {
    std::string typed;
    std::string cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
      {"db-1", "db-1"},
  };
  for (const auto& c : cases) {
    const std::string csv = runs::summaryCsv({{c.typed, "", c.typed, "refused", 0, 0, 0, "", 0}});
    // The heading ends at the first CR LF; what follows is the single row, with the typed text in
    // two columns.
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row, c.cell + ",," + c.cell + ",refused,0,0,0,,0.0\r\n") << c.typed;
  }
}

}  // namespace
