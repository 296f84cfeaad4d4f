// The terminal front end's pieces for several targets, without a server: the options, the targets they
// name, which of those share a database and the worst exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/NamedTargets.h"
#include "runs/TargetRun.h"
#include "runs/Targets.h"

namespace {

// Follows the path from arguments to exit status on literal input: parseCommandLine turns the
// arguments into Options or throws UsageError, targetsOf expands the options into targets,
// groupByDatabase joins targets that share a host and a database, and worstExitStatus reduces a
// list of outcomes to one number. The outcomes are written out by hand, since no target is run
// here. The one thing used outside memory is a small targets file in the temporary folder.
TEST(SeveralTargetsCommandLine, RepeatedUfAllStatesTargetsJobsAndModes) {
  cli::Options o =
      cli::parseCommandLine({"--uf", "sp", "--uf=rj", "--server", "db", "--jobs", "8", "--check"});
  EXPECT_EQ(o.ufs, (std::vector<std::string>{"sp", "rj"}));
  // The single uf field holds the last --uf given, while ufs keeps them all in order.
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

  // Each row breaks one rule: two modes at once, --local with more than one state, or a --jobs
  // value that is out of range (0 and 65), not wholly a number, empty or absent. Each row needs at
  // least two arguments, because the failure message prints the first two.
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
  // A line of the file brings its own server; --server serves the states named by options.
  EXPECT_EQ(names({"--targets", file, "--uf", "ms", "--server", "db"}), "SP@10.0.0.5,MS@db");
  EXPECT_EQ(names({"--uf", "ms", "--targets", file, "--uf", "rj", "--server", "db"}),
            "MS@db,SP@10.0.0.5,RJ@db");
  // The first file does not exist and is not missed, since only the last one is read. Its targets
  // also take the place of the last --targets, after ms.
  EXPECT_EQ(names({"--targets", "/nonexistent/first.txt", "--uf", "ms", "--targets", file, "--server", "db"}),
            "MS@db,SP@10.0.0.5");
  // RJ stands first through its own --uf, then the whole list follows from AC to TO at the first
  // --all-states. The second --all-states adds nothing after the file's SP.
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
      // Reached only when the parser did not throw; the loop then goes on to the other cases.
      ADD_FAILURE() << "accepted: " << c.arguments.back();
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Blanks and bytes above 0x7f must pass. Where char is signed, the bytes of "ção" are negative,
  // so a plain comparison with 0x20 would refuse them.
  EXPECT_EQ(cli::parseCommandLine({"--uf", "sp", "--server", "db-1.example ção"}).server, "db-1.example ção");
}

TEST(TargetGroups, ADatabaseNamedTwiceOnOneServerRunsOnce) {
  cli::Options options = cli::parseCommandLine({"--uf", "xx", "--all-states", "--server", " 127.0.0.1 "});
  std::vector<runs::Target> targets = cli::targetsOf(options);
  ASSERT_EQ(targets.size(), 28u) << "--uf xx and the 27 states";
  // This one has a known database on a new server and makes a group; the next one falls into the
  // pop11 group already there.
  targets.push_back({"ms", {11, "MS - 84"}, "other"});
  targets.push_back({"sp", {25, "SP - 11"}, "127.0.0.1"});

  const std::vector<runs::TargetGroup> groups = runs::groupByDatabase(targets);
  // The 27 states make 26 groups because MS and RN share pop84. With xx and the other server that
  // is 28 groups for 30 targets.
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
  // Shows that the checks inside the branch ran, and for one group only.
  EXPECT_EQ(pop84, 1);
  // Groups stand in the order their first target came, and the SP added last opened no new one.
  EXPECT_EQ(groups.back().host, "other");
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
      // Targets skipped beside ones that ran leave the status of those that ran.
      {{O::Stamped, O::Skipped}, M::Run, 0},
      {{O::NeedsUpdate, O::Skipped, O::Current}, M::Check, 10},
      {{O::Skipped, O::Stamped}, M::Rehearse, 20},
      // None started brought nothing to 3.4: not a success.
      {{O::Skipped, O::Skipped}, M::Run, 2},
      {{O::Skipped}, M::Check, 2},
      {{O::Skipped, O::Skipped}, M::Rehearse, 22},
      {{}, M::Run, 2},
  };
  // The worst outcome is not the highest number: in Check mode NeedsUpdate alone gives 10, but
  // beside Refused it gives 2, and CannotTell beside both gives 3.
  for (const auto& c : cases) {
    EXPECT_EQ(cli::worstExitStatus(c.outcomes, c.mode), c.status)
        << c.outcomes.size() << " outcomes, mode " << static_cast<int>(c.mode);
  }
}

}  // namespace
