#include "cli/SeveralTargets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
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
  // A rehearsal's folder, when no target got as far as a log; a folder that cannot be made shows as
  // the file's own error below.
  const std::filesystem::path folder = std::filesystem::u8path(name).parent_path();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  textio::TextFile file;
  file.bind(name);
  file.createForWriting();
  file.write(text);
  file.close();
}

// The runs of the groups from `first` to `last` on up to `jobs` threads; finished ones are handed to the
// caller's thread in the order they finish, and no thread takes its next group before the caller has
// shown (shown()) every result handed on, so that a failed write is known before anything more starts.
// Every thread is started before any group is, so that a system that cannot give them runs nothing;
// once stopStarting() is called, the runs in flight go on to their end and no other group starts.
// `started` tells which did.
class TargetQueue {
 public:
  TargetQueue(const std::vector<TargetGroup>& groups, std::size_t first, std::size_t last,
              const engine::EngineSettings& engineSettings, const SeveralTargetsSettings& settings,
              std::vector<TargetResult>& results, std::vector<char>& started)
      : groups_(groups), last_(last), results_(results), started_(started), next_(first) {
    const int threads =
        std::clamp<int>(settings.jobs, 1, static_cast<int>(std::max<std::size_t>(last - first, 1)));
    try {
      for (int i = 0; i < threads; ++i) {
        workers_.emplace_back([this, &engineSettings, &settings] { work(engineSettings, settings); });
      }
    } catch (const std::system_error& e) {
      const std::string running = std::to_string(workers_.size());
      release(false);
      for (std::thread& worker : workers_) {
        worker.join();
      }
      workers_.clear();
      throw ThreadsError("cannot start " + std::to_string(threads) + " threads for --jobs " +
                         std::to_string(settings.jobs) + " (" + running + " started: " + e.what() +
                         "); no target was run");
    }
    release(true);
  }
  ~TargetQueue() {
    for (std::thread& worker : workers_) {
      worker.join();
    }
  }
  TargetQueue(const TargetQueue&) = delete;
  TargetQueue& operator=(const TargetQueue&) = delete;

  // The index of the next group that finished; none once every run that started has been handed on.
  std::optional<std::size_t> nextFinished() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !finished_.empty() || working_ == 0; });
    if (finished_.empty()) {
      return std::nullopt;
    }
    const std::size_t index = finished_.front();
    finished_.pop_front();
    return index;
  }
  // The result last handed on has been shown, or could not be (then stopStarting() came first).
  void shown() {
    {
      const std::lock_guard lock(mutex_);
      --unshown_;
    }
    changed_.notify_all();
  }
  void stopStarting() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Lets the threads go: to their groups, or straight to their end.
  void release(bool run) {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = !run;
      released_ = true;
      working_ = static_cast<int>(workers_.size());
    }
    changed_.notify_all();
  }

  void work(const engine::EngineSettings& engineSettings, const SeveralTargetsSettings& settings) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
    while (true) {
      changed_.wait(lock, [&] { return stopped_ || unshown_ == 0; });
      if (stopped_ || next_ >= last_) {
        break;
      }
      const std::size_t index = next_++;
      started_[index] = true;
      lock.unlock();
      engine::RunObserver* watcher =
          settings.watch != nullptr ? &settings.watch->groupStarted(index) : nullptr;
      TargetResult result = runTarget(groups_[index], settings.mode, engineSettings, settings.verbose,
                                      settings.secrets, settings.reporting, watcher);
      if (settings.watch != nullptr) {
        settings.watch->groupFinished(index, result);
      }
      lock.lock();
      results_[index] = std::move(result);
      finished_.push_back(index);
      ++unshown_;
      changed_.notify_all();
    }
    --working_;
    changed_.notify_all();
  }

  const std::vector<TargetGroup>& groups_;
  const std::size_t last_;
  std::vector<TargetResult>& results_;
  std::vector<char>& started_;  // written by the thread that runs the group, before its result is handed on
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_;  // the next group to start
  bool stopped_ = false;
  bool released_ = false;
  int working_ = 0;
  int unshown_ = 0;  // results handed on and not yet shown
  std::deque<std::size_t> finished_;
  std::vector<std::thread> workers_;
};

}  // namespace

SeveralTargetsResult runSeveralTargets(const std::vector<TargetGroup>& groups,
                                       const engine::EngineSettings& engineSettings,
                                       const SeveralTargetsSettings& settings, std::FILE* out,
                                       std::FILE* progressOut) {
  std::vector<TargetResult> results(groups.size());
  std::vector<char> started(groups.size(), false);
  std::string outputError;
  bool progress = settings.progress;
  std::size_t done = 0;
  // Once nobody reads `out` any more, nothing more is written to it.
  const auto show = [&](const std::string& text) {
    if (!outputError.empty()) {
      return false;
    }
    try {
      writeAndFlush(out, text);
      return true;
    } catch (const OutputError& e) {
      outputError = e.what();
      return false;
    }
  };
  const auto runWave = [&](std::size_t first, std::size_t last) {
    if (first >= last || !outputError.empty()) {
      return;
    }
    TargetQueue queue(groups, first, last, engineSettings, settings, results, started);
    while (const std::optional<std::size_t> index = queue.nextFinished()) {
      if (!show(heading(groups[*index]) + results[*index].text)) {
        // What runs goes on to its end; nothing new starts.
        queue.stopStarting();
      }
      queue.shown();
      if (progress) {
        try {
          writeAndFlush(progressOut,
                        progressLine(++done, groups.size(), groups[*index], results[*index], settings.mode));
        } catch (const OutputError&) {
          progress = false;  // the progress only goes; the runs and the messages do not depend on it
        }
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
  }
  std::size_t notStarted = 0;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    if (!started[index]) {
      results[index].outcome = TargetOutcome::Skipped;
      results[index].lastMessage = outputError.empty() ? kCanaryFailed : kStandardOutputFailed;
      results[index].text = "skipped: " + results[index].lastMessage + "\n";
      notStarted += groups[index].targets.size();
      show(heading(groups[index]) + results[index].text);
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
  show("\n" + summaryTable(rows) + changedLine(changedTargets(ran.targets), ran.targets.size()));
  writeSummaryFile(settings.summaryFile, summaryCsv(rows));
  ran.exitStatus = worstExitStatus(outcomes, settings.mode);
  if (!outputError.empty()) {
    ran.outputError = outputError + "; the runs in flight went on to their end, " +
                      std::to_string(notStarted) + " of " + std::to_string(rows.size()) +
                      " targets not started; the summary is in " + settings.summaryFile;
  }
  return ran;
}

}  // namespace cli
