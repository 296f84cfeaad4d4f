#include "cli/SeveralTargets.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "cli/StandardOutput.h"
#include "cli/Summary.h"
#include "textio/TextFile.h"

namespace cli {

namespace {

std::string targetName(const Target& target) {
  return target.state.index != -1 ? target.state.text : target.uf;
}

std::string targetNames(const TargetGroup& group) {
  std::string names;
  for (const Target& target : group.targets) {
    names += (names.empty() ? "" : ", ") + targetName(target);
  }
  return names;
}

std::string heading(const TargetGroup& group) {
  return "== " + targetNames(group) + ": " + (group.database.empty() ? "no state" : group.database) + " on " +
         (group.host.empty() ? "the default host" : group.host) + " ==\n";
}

std::string progressLine(std::size_t done, std::size_t all, const TargetGroup& group,
                         const TargetResult& result, Mode mode) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  return "target " + std::to_string(done) + "/" + std::to_string(all) + " " + targetNames(group) + ": " +
         outcomeText(result.outcome, mode) + ", " + std::to_string(result.statements) + " statements, " +
         std::to_string(result.countedFailures) + " counted / " + std::to_string(result.logOnlyFailures) +
         " log only failed, " + seconds + " s\n";
}

void writeSummaryFile(const std::string& name, const std::string& text) {
  textio::TextFile file;
  file.bind(name);
  file.createForWriting();
  file.write(text);
  file.close();
}

// The runs of the groups from `first` to `last` on up to `jobs` threads; finished ones are handed to the
// caller's thread in the order they finish.
class TargetQueue {
 public:
  TargetQueue(const std::vector<TargetGroup>& groups, std::size_t first, std::size_t last,
              const engine::EngineSettings& engineSettings, const SeveralTargetsSettings& settings,
              std::vector<TargetResult>& results)
      : groups_(groups), last_(last), results_(results), next_(first) {
    const int threads =
        std::clamp<int>(settings.jobs, 1, static_cast<int>(std::max<std::size_t>(last - first, 1)));
    for (int i = 0; i < threads; ++i) {
      workers_.emplace_back([this, &engineSettings, &settings] { work(engineSettings, settings); });
    }
  }
  ~TargetQueue() {
    for (std::thread& worker : workers_) {
      worker.join();
    }
  }
  TargetQueue(const TargetQueue&) = delete;
  TargetQueue& operator=(const TargetQueue&) = delete;

  // The index of the next group that finished.
  std::size_t nextFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [&] { return !finished_.empty(); });
    const std::size_t index = finished_.front();
    finished_.pop_front();
    return index;
  }

 private:
  void work(const engine::EngineSettings& engineSettings, const SeveralTargetsSettings& settings) {
    for (std::size_t index = next_++; index < last_; index = next_++) {
      TargetResult result = runTarget(groups_[index], settings.mode, engineSettings, settings.verbose,
                                      settings.secrets, settings.reporting);
      const std::lock_guard lock(mutex_);
      results_[index] = std::move(result);
      finished_.push_back(index);
      finishedChanged_.notify_one();
    }
  }

  const std::vector<TargetGroup>& groups_;
  const std::size_t last_;
  std::vector<TargetResult>& results_;
  std::atomic<std::size_t> next_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::deque<std::size_t> finished_;
  std::vector<std::thread> workers_;
};

}  // namespace

SeveralTargetsResult runSeveralTargets(const std::vector<TargetGroup>& groups,
                                       const engine::EngineSettings& engineSettings,
                                       const SeveralTargetsSettings& settings, std::FILE* out,
                                       std::FILE* progressOut) {
  std::vector<TargetResult> results(groups.size());
  std::size_t done = 0;
  const auto runWave = [&](std::size_t first, std::size_t last) {
    if (first >= last) {
      return;
    }
    TargetQueue queue(groups, first, last, engineSettings, settings, results);
    for (std::size_t finished = first; finished < last; ++finished) {
      const std::size_t index = queue.nextFinished();
      writeAndFlush(out, heading(groups[index]) + results[index].text);
      if (settings.progress) {
        writeAndFlush(progressOut,
                      progressLine(++done, groups.size(), groups[index], results[index], settings.mode));
      }
    }
  };
  const std::size_t canaries =
      settings.canary == 0 ? groups.size() : std::min(settings.canary, groups.size());
  runWave(0, canaries);
  const bool canariesSucceeded =
      std::all_of(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(canaries),
                  [&](const TargetResult& r) { return succeeded(r.outcome, settings.mode); });
  if (canariesSucceeded) {
    runWave(canaries, groups.size());
  } else {
    for (std::size_t index = canaries; index < groups.size(); ++index) {
      results[index].outcome = TargetOutcome::Skipped;
      results[index].text = "skipped: not every canary target succeeded\n";
      writeAndFlush(out, heading(groups[index]) + results[index].text);
    }
  }

  SeveralTargetsResult ran;
  std::vector<SummaryRow> rows;
  std::vector<TargetOutcome> outcomes;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    const TargetResult& result = results[index];
    outcomes.push_back(result.outcome);
    for (const Target& target : groups[index].targets) {
      rows.push_back({targetName(target), groups[index].database, groups[index].host,
                      outcomeText(result.outcome, settings.mode), result.statements, result.countedFailures,
                      result.logOnlyFailures, result.logFolder, result.seconds});
      ran.targets.push_back({targetName(target), target, groups[index].database, groups[index].host,
                             exitStatus(result.outcome, settings.mode), result});
    }
  }
  writeAndFlush(out, "\n" + summaryTable(rows));
  writeSummaryFile(settings.summaryFile, summaryCsv(rows));
  ran.exitStatus = worstExitStatus(outcomes, settings.mode);
  return ran;
}

}  // namespace cli
