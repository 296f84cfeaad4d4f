// The scheduler of several target groups without a server: groups that name no state are refused by the
// engine's own check of the inputs before anything connects, so that what the scheduler decides (which
// groups start, which are skipped and why, in which order the caller hears of them) shows alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "runs/SeveralTargets.h"

namespace {

constexpr const char* kIncompleteState = "Favor informar todos os dados da configuracao Estadual!";

// `count` groups, each one target that picks no state of the list.
std::vector<runs::TargetGroup> unnamedStates(std::size_t count) {
  std::vector<runs::TargetGroup> groups;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string uf = "x" + std::to_string(i);
    groups.push_back({{{uf, {-1, uf}, "db.example"}}, "", "db.example", ""});
  }
  return groups;
}

// What the worker threads tell of the groups.
class RecordingWatch : public runs::TargetWatch {
 public:
  engine::RunObserver& groupStarted(std::size_t group) override {
    const std::lock_guard lock(mutex_);
    started.push_back(group);
    return observer_;
  }
  void groupFinished(std::size_t group, const runs::TargetResult&) override {
    const std::lock_guard lock(mutex_);
    finished.push_back(group);
  }

  std::vector<std::size_t> started;
  std::vector<std::size_t> finished;

 private:
  std::mutex mutex_;
  engine::RunObserver observer_;
};

// The results of `count` groups and, in the order the caller heard of them, the groups that finished;
// the caller answers each with `answer`.
struct Heard {
  std::vector<runs::TargetResult> results;
  std::vector<std::size_t> groups;
};
Heard runHearing(std::size_t count, const runs::SeveralTargetsSettings& settings,
                 const std::optional<std::string>& answer) {
  Heard heard;
  heard.results = runs::runSeveralTargets(unnamedStates(count), engine::EngineSettings{}, settings,
                                          [&](std::size_t group, const runs::TargetResult&) {
                                            heard.groups.push_back(group);
                                            return answer;
                                          });
  return heard;
}

TEST(Scheduler, EveryGroupRunsAndTheCallerHearsOfEachOnce) {
  RecordingWatch watch;
  runs::SeveralTargetsSettings settings;
  settings.jobs = 3;
  settings.watch = &watch;
  auto [results, heard] = runHearing(5, settings, std::nullopt);

  ASSERT_EQ(results.size(), 5U);
  for (const runs::TargetResult& result : results) {
    EXPECT_EQ(result.outcome, runs::TargetOutcome::Refused);
    EXPECT_EQ(result.messages, std::string(kIncompleteState) + "\n") << "each group keeps its own messages";
    EXPECT_EQ(result.lastMessage, kIncompleteState);
    EXPECT_EQ(result.logFolder, "") << "a group that ran no pass wrote no log";
  }
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  std::sort(watch.started.begin(), watch.started.end());
  std::sort(watch.finished.begin(), watch.finished.end());
  EXPECT_EQ(watch.started, heard);
  EXPECT_EQ(watch.finished, heard);
}

// The caller's answer stops the groups: those in flight end, and no other starts. The first answer comes
// before any group starts after the first one finished, so at most `jobs` groups ran, each heard of.
TEST(Scheduler, AnAnswerThatStopsLetsTheRunsInFlightEndAndStartsNoOther) {
  for (const int jobs : {1, 2, 3}) {
    runs::SeveralTargetsSettings settings;
    settings.jobs = jobs;
    const auto [results, heard] = runHearing(6, settings, "the caller stopped");

    EXPECT_GE(heard.size(), 1U) << jobs << " jobs";
    EXPECT_LE(heard.size(), static_cast<std::size_t>(jobs)) << jobs << " jobs";
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (std::find(heard.begin(), heard.end(), i) != heard.end()) {
        EXPECT_EQ(results[i].outcome, runs::TargetOutcome::Refused) << jobs << " jobs, group " << i;
      } else {
        EXPECT_EQ(results[i].outcome, runs::TargetOutcome::Skipped) << jobs << " jobs, group " << i;
        EXPECT_EQ(results[i].lastMessage, "the caller stopped") << jobs << " jobs, group " << i;
      }
    }
  }
}

TEST(Scheduler, ACanaryWaveThatDidNotSucceedSkipsTheRest) {
  runs::SeveralTargetsSettings settings;
  settings.jobs = 4;
  settings.canary = 2;
  auto [results, heard] = runHearing(5, settings, std::nullopt);

  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::size_t>{0, 1})) << "only the canaries ran, though threads were free";
  for (std::size_t i = 2; i < results.size(); ++i) {
    EXPECT_EQ(results[i].outcome, runs::TargetOutcome::Skipped) << i;
    EXPECT_EQ(results[i].lastMessage, runs::kCanaryFailed) << i;
  }
}

// What the groups not started say depends on what kept them: the caller's answer within the canary wave
// (also when every canary then looks unfinished), the canary wave itself, or nothing when the wave is as
// large as the groups or larger.
TEST(Scheduler, TheCanaryWaveAndTheCallersAnswerEachSayWhyTheRestWasSkipped) {
  const struct {
    std::size_t canary;
    int jobs;
    std::optional<std::string> answer;
    std::size_t heard;  // groups that ran
    const char* why;    // the others' lastMessage
  } cases[] = {
      {3, 1, "the caller stopped", 1, "the caller stopped"},
      {1, 2, "the caller stopped", 1, "the caller stopped"},
      {1, 1, std::nullopt, 1, runs::kCanaryFailed},
      {4, 4, std::nullopt, 4, ""},
      {9, 2, std::nullopt, 4, ""},
  };
  for (const auto& c : cases) {
    runs::SeveralTargetsSettings settings;
    settings.jobs = c.jobs;
    settings.canary = c.canary;
    auto [results, heard] = runHearing(4, settings, c.answer);
    std::sort(heard.begin(), heard.end());

    const std::string which = "canary " + std::to_string(c.canary) + ", " + std::to_string(c.jobs) + " jobs";
    ASSERT_EQ(heard.size(), c.heard) << which;
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (i < c.heard) {
        EXPECT_EQ(heard[i], i) << which << ": the first groups given ran";
        EXPECT_EQ(results[i].outcome, runs::TargetOutcome::Refused) << which << ", group " << i;
      } else {
        EXPECT_EQ(results[i].outcome, runs::TargetOutcome::Skipped) << which << ", group " << i;
        EXPECT_EQ(results[i].lastMessage, c.why) << which << ", group " << i;
      }
    }
  }
}

// A caller that throws stops the groups as an answer would; the exception reaches the caller once the
// runs in flight have ended, instead of leaving the workers waiting for a result to be shown.
TEST(Scheduler, WhatTheCallerThrowsEndsTheRunsAndReachesIt) {
  runs::SeveralTargetsSettings settings;
  settings.jobs = 2;
  RecordingWatch watch;
  settings.watch = &watch;
  EXPECT_THROW(
      runs::runSeveralTargets(unnamedStates(6), engine::EngineSettings{}, settings,
                              [](std::size_t, const runs::TargetResult&) -> std::optional<std::string> {
                                throw std::runtime_error("the caller failed");
                              }),
      std::runtime_error);
  EXPECT_GE(watch.started.size(), 1U);
  EXPECT_LE(watch.started.size(), 2U) << "no group started after the throw";
  EXPECT_EQ(watch.finished.size(), watch.started.size()) << "every run in flight went on to its end";
}

}  // namespace
