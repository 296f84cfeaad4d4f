// The report file while a command runs, driven as the runs drive it, on a clock of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/LiveReport.h"
#include "engine/PassPlan.h"
#include "textio/WholeFile.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Drives a LiveReport through a command with two groups and parses the report file back along the
// way, to see what a reader would find at each moment. The fixture owns the clock, which the
// report reads through a lambda, so nothing sleeps and moving now_ is what makes the write
// interval pass. The calls come in the order of a run: begin, the start of a group, the events of
// its passes, then its end.
cli::TargetRecord named(const std::string& name, const std::string& database) {
  cli::TargetRecord record;
  record.name = name;
  record.database = database;
  record.server = "10.0.0.5";
  return record;
}

class LiveReportTest : public ::testing::Test {
 protected:
  LiveReportTest()
      : file_(fs::temp_directory_path() / ("live_report_" + std::to_string(::getpid()) + ".json")) {
    cli::RunReport report;
    report.version = "3.4";
    report.started = "2026-12-18T05:00:00Z";
    // Two groups: pop11 alone, pop84 under two names.
    report.targets = {named("SP - 11", "pop11"), named("MS - 84", "pop84"), named("RN - 84", "pop84")};
    // The sizes split the target list in order: group 0 is target 0, group 1 is targets 1 and 2.
    // The clock lambda reads now_ at each call, so a later change to it is seen.
    live_.emplace(file_.string(), report, std::vector<std::size_t>{1, 2}, [this] { return now_; });
  }
  ~LiveReportTest() override { fs::remove(file_); }

  // Parsing throws on incomplete JSON, so a report caught half written fails the test.
  Json read() const { return Json::parse(textio::readWholeFile(file_.string())); }
  std::vector<std::string> outcomes() const {
    std::vector<std::string> words;
    // Kept in a variable because a loop over read()["targets"] would refer into a temporary
    // already destroyed.
    const Json report = read();
    for (const Json& target : report["targets"]) {
      words.push_back(target.value("outcome", ""));
    }
    return words;
  }

  fs::path file_;
  std::chrono::steady_clock::time_point now_{};
  // Declared last so that it is destroyed first, while the now_ its clock reads still exists.
  std::optional<cli::LiveReport> live_;
};

TEST_F(LiveReportTest, EachWriteHoldsTheStateOfItsMomentAndTheLinesAreWrittenAtMostEveryInterval) {
  live_->begin();
  Json report = read();
  // The fallback given to value() differs from the expected value, so a missing key fails too.
  EXPECT_EQ(report.value("finished", true), false);
  EXPECT_TRUE(report["exitStatus"].is_null());
  EXPECT_EQ(report.value("changed", -1), 0);
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"waiting", "waiting", "waiting"}));
  EXPECT_TRUE(report["targets"][0]["exitStatus"].is_null());
  EXPECT_TRUE(report["targets"][0]["at"].is_null());

  now_ += 1s;
  engine::RunObserver& pop84 = live_->groupStarted(1);
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"waiting", "running", "running"}))
      << "a database named twice runs under both names";
  EXPECT_EQ(read().value("seconds", 0.0), 1.0);

  pop84.passStarted({1, "/opt/kru/insert_KRU_p.sql", "pop84/log.txt", engine::PassQuery::Product,
                     engine::FailurePolicy::Counted});
  pop84.workCommitted();
  pop84.statementDone(false);
  pop84.statementFailed(2, "insert x", "SQL Error: no");
  pop84.statementDone(true);
  now_ += 1999ms;
  pop84.statementSkipped();
  const std::string beforeInterval = textio::readWholeFile(file_.string());
  EXPECT_TRUE(read()["targets"][1]["passes"].empty()) << "less than the interval since the last write";

  // The last write was at the group's start. At 1999 ms the skipped line was only remembered; this
  // millisecond makes 2000, and the next event writes all that was gathered.
  now_ += 1ms;
  pop84.statementDone(false);
  report = read();
  EXPECT_NE(textio::readWholeFile(file_.string()), beforeInterval);
  for (const int index : {1, 2}) {
    const Json& target = report["targets"][index];
    ASSERT_EQ(target["passes"].size(), 1U) << target;
    EXPECT_EQ(target["passes"][0].value("statements", 0), 3);
    EXPECT_EQ(target["passes"][0].value("skipped", 0), 1);
    ASSERT_EQ(target["passes"][0]["failures"].size(), 1U);
    EXPECT_EQ(target["passes"][0]["failures"][0].value("line", 0), 2);
    EXPECT_EQ(target.value("changed", false), true);
    // Three statementDone calls and one statementSkipped make four lines; the failed line is among
    // the three statements.
    EXPECT_EQ(target["at"], (Json{{"script", "insert_KRU_p.sql"}, {"linesDone", 4}}));
  }
  // Counted by target, not by database: pop84 changed once but stands under two names.
  EXPECT_EQ(report.value("changed", -1), 2);

  // Another pass on the same clock reading waits for the interval too; a target's end is written at once.
  pop84.passStarted({2, "/opt/kru/insert_option_KRU_p.sql", "pop84/logO.txt", engine::PassQuery::Product,
                     engine::FailurePolicy::LogOnly});
  EXPECT_EQ(read()["targets"][1]["passes"].size(), 1U);
  runs::TargetResult ended;
  ended.outcome = runs::TargetOutcome::NotStamped;
  ended.changed = true;
  ended.logFolder = "pop84/";
  live_->groupFinished(1, ended);
  report = read();
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"waiting", "not-stamped", "not-stamped"}));
  EXPECT_EQ(report["targets"][1].value("exitStatus", -1), 1);
  EXPECT_EQ(report["targets"][1].value("logFolder", ""), "pop84/");
  EXPECT_TRUE(report["targets"][1]["at"].is_null());
  EXPECT_EQ(report.value("finished", true), false) << "only the command's last write is finished";

  // The clock has not moved since the last write, so a group's start is written without waiting,
  // as its end is.
  live_->groupStarted(0);
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"running", "not-stamped", "not-stamped"}));
  EXPECT_TRUE(read()["targets"][0]["at"].is_null()) << "no pass has started";
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

}  // namespace
