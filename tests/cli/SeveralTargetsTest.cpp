// The terminal front end's pieces for several targets, without a server: the options, the targets file,
// which targets share a database, the worst exit status and the summary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/NamedTargets.h"
#include "runs/Summary.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"

namespace {

TEST(SeveralTargetsCommandLine, RepeatedUfAllStatesTargetsJobsAndModes) {
  cli::Options o =
      cli::parseCommandLine({"--uf", "sp", "--uf=rj", "--server", "db", "--jobs", "8", "--check"});
  EXPECT_EQ(o.ufs, (std::vector<std::string>{"sp", "rj"}));
  EXPECT_EQ(o.uf, "rj");
  EXPECT_EQ(o.jobs, 8);
  EXPECT_TRUE(o.check);
  EXPECT_TRUE(o.severalTargets());

  o = cli::parseCommandLine({"--estadual", "--uf", "sp", "--server", "db", "--rehearse"});
  EXPECT_FALSE(o.severalTargets()) << "one --uf is the window's run";
  EXPECT_TRUE(o.rehearse);
  EXPECT_EQ(o.jobs, 1);

  EXPECT_TRUE(cli::parseCommandLine({"--all-states", "--server", "db"}).severalTargets());
  o = cli::parseCommandLine({"--targets", "t.txt"});
  EXPECT_TRUE(o.severalTargets());
  EXPECT_EQ(o.targetsFile, "t.txt");

  const std::vector<std::vector<std::string>> refused = {
      {"--check", "--rehearse", "--estadual"}, {"--local", "--all-states"},
      {"--local", "--uf", "sp", "--uf", "rj"}, {"--all-states", "--jobs", "0"},
      {"--all-states", "--jobs", "65"},        {"--all-states", "--jobs", "2x"},
      {"--all-states", "--jobs", ""},          {"--all-states", "--jobs"},
  };
  for (const auto& arguments : refused) {
    EXPECT_THROW(cli::parseCommandLine(arguments), cli::UsageError) << arguments[0] << " " << arguments[1];
  }
}

// The targets come in the order of the command line, wherever --targets, --all-states and each --uf
// stand; the file given last is the one read.
TEST(SeveralTargetsCommandLine, TargetsComeInTheOrderGiven) {
  const std::string file = testing::TempDir() + "order_targets.txt";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("sp;10.0.0.5\n", out);
  std::fclose(out);
  const auto names = [](const std::vector<std::string>& arguments) {
    std::string text;
    for (const runs::Target& target : cli::targetsOf(cli::parseCommandLine(arguments))) {
      text += (text.empty() ? "" : ",") + target.state.text.substr(0, 2) + "@" + target.server;
    }
    return text;
  };
  EXPECT_EQ(names({"--targets", file, "--uf", "ms", "--server", "db"}), "SP@10.0.0.5,MS@db");
  EXPECT_EQ(names({"--uf", "ms", "--targets", file, "--uf", "rj", "--server", "db"}),
            "MS@db,SP@10.0.0.5,RJ@db");
  EXPECT_EQ(names({"--targets", "/nonexistent/first.txt", "--uf", "ms", "--targets", file, "--server", "db"}),
            "MS@db,SP@10.0.0.5");
  const std::string all =
      names({"--uf", "rj", "--all-states", "--targets", file, "--all-states", "--server", "db"});
  EXPECT_TRUE(all.starts_with("RJ@db,AC@db,AL@db,")) << all;
  EXPECT_TRUE(all.ends_with(",TO@db,SP@10.0.0.5")) << all << ": the states once, where they were first named";
  std::remove(file.c_str());
}

// A state or a server holding a control character would make another line of a retry file: refused,
// naming the option and the byte.
TEST(SeveralTargetsCommandLine, AControlCharacterInAStateOrServerIsRefused) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--uf", "sp", "--server", "127.0.0.2\n#x"},
       "--server holds a control character (0x0a): give the value without it"},
      {{"--uf", "sp", "--server=db\rx"},
       "--server holds a control character (0x0d): give the value without it"},
      {{"--uf", "sp", "--server", "db\x1Ax"},
       "--server holds a control character (0x1a): give the value without it"},
      {{"--uf", "sp", "--server", "db\x7F"},
       "--server holds a control character (0x7f): give the value without it"},
      {{"--uf", "s\tp", "--server", "db"},
       "--uf holds a control character (0x09): give the value without it"},
  };
  for (const auto& c : cases) {
    try {
      cli::parseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted: " << c.arguments.back();
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(cli::parseCommandLine({"--uf", "sp", "--server", "db-1.example ção"}).server, "db-1.example ção");
}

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
    try {
      runs::parseTargets(c.text, "t.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const runs::TargetsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(runs::readTargetsFile("/nonexistent/targets.txt"), runs::TargetsError);
}

TEST(TargetGroups, ADatabaseNamedTwiceOnOneServerRunsOnce) {
  cli::Options options = cli::parseCommandLine({"--uf", "xx", "--all-states", "--server", " 127.0.0.1 "});
  std::vector<runs::Target> targets = cli::targetsOf(options);
  ASSERT_EQ(targets.size(), 28u) << "--uf xx and the 27 states";
  targets.push_back({"ms", {11, "MS - 84"}, "other"});
  targets.push_back({"sp", {25, "SP - 11"}, "127.0.0.1"});

  const std::vector<runs::TargetGroup> groups = runs::groupByDatabase(targets);
  ASSERT_EQ(groups.size(), 28u) << "26 databases on 127.0.0.1, the unmatched xx, pop84 on the other server";
  EXPECT_EQ(groups[0].database, "") << "xx picks no entry";
  int pop84 = 0;
  for (const runs::TargetGroup& group : groups) {
    if (group.database == "pop84" && group.host == "127.0.0.1") {
      ASSERT_EQ(group.targets.size(), 2u);
      EXPECT_EQ(group.targets[0].state.text, "MS - 84");
      EXPECT_EQ(group.targets[1].state.text, "RN - 84");
      ++pop84;
    }
    if (group.database == "pop11") {
      EXPECT_EQ(group.targets.size(), 2u) << "blanks around the server do not make another server";
    }
  }
  EXPECT_EQ(pop84, 1);
  EXPECT_EQ(groups.back().host, "other");
}

// Each group's log folder is its own: the database alone while every target is on one server, the
// server beside it once there are several, written so that Linux and Windows take it as one name and no
// two folders meet, not even by case.
TEST(TargetGroups, EveryGroupHasALogFolderOfItsOwn) {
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
    for (const runs::TargetGroup& group : runs::groupByDatabase(c.targets)) {
      folders.push_back(group.logFolder);
    }
    EXPECT_EQ(folders, c.folders) << c.folders.front();
  }
}

TEST(TargetOutcomes, TheWorstDecidesTheExitStatus) {
  using O = runs::TargetOutcome;
  using M = runs::Mode;
  const struct {
    std::vector<O> outcomes;
    M mode;
    int status;
  } cases[] = {
      {{O::Stamped, O::Current}, M::Run, 0},
      {{O::Stamped, O::NotStamped, O::Current}, M::Run, 1},
      {{O::NotStamped, O::Refused, O::Stamped}, M::Run, 2},
      {{O::Refused, O::Error, O::NotStamped}, M::Run, 3},
      {{O::Current, O::Current}, M::Check, 0},
      {{O::Current, O::NeedsUpdate}, M::Check, 10},
      {{O::NeedsUpdate, O::Refused}, M::Check, 2},
      {{O::CannotTell, O::NeedsUpdate, O::Refused}, M::Check, 3},
      {{O::Stamped, O::Current}, M::Rehearse, 20},
      {{O::Stamped, O::NotStamped}, M::Rehearse, 21},
      {{O::Refused}, M::Rehearse, 22},
      {{O::Error, O::Stamped}, M::Rehearse, 23},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::worstExitStatus(c.outcomes, c.mode), c.status) << c.status;
  }
}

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
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row, c.cell + ",," + c.cell + ",refused,0,0,0,,0.0\r\n") << c.typed;
  }
}

}  // namespace
