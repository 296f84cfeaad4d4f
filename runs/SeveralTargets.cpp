#include "runs/SeveralTargets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "runs/KeptMessages.h"
#include "runs/TargetInputs.h"

namespace runs {

namespace {

// One group's run: its first target's state and server, its messages kept.
TargetResult runGroup(const TargetGroup& group, const engine::EngineSettings& engineSettings,
                      const SeveralTargetsSettings& settings, engine::RunObserver* watcher) {
  const Target& first = group.targets.front();
  TargetInputs inputs(engine::InstallationType::Estadual, first.state, first.server);
  KeptMessages messages;
  TargetResult result = runTarget(
      {inputs, messages, watcher}, settings.mode,
      group.logFolder.empty() ? ""
                              : (settings.mode == Mode::Rehearse ? kRehearsalFolder : "") + group.logFolder,
      engineSettings, settings.reporting);
  result.messages = messages.take();
  return result;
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
      TargetResult result = runGroup(groups_[index], engineSettings, settings, watcher);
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

std::vector<TargetResult> runSeveralTargets(const std::vector<TargetGroup>& groups,
                                            const engine::EngineSettings& engineSettings,
                                            const SeveralTargetsSettings& settings,
                                            const GroupFinished& finished) {
  std::vector<TargetResult> results(groups.size());
  std::vector<char> started(groups.size(), false);
  std::optional<std::string> stopped;
  const auto runWave = [&](std::size_t first, std::size_t last) {
    if (first >= last || stopped) {
      return;
    }
    TargetQueue queue(groups, first, last, engineSettings, settings, results, started);
    while (const std::optional<std::size_t> index = queue.nextFinished()) {
      try {
        if (std::optional<std::string> stop = finished(*index, results[*index]); stop && !stopped) {
          // What runs goes on to its end; nothing new starts.
          stopped = std::move(stop);
          queue.stopStarting();
        }
      } catch (...) {
        queue.stopStarting();
        queue.shown();
        throw;
      }
      queue.shown();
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
  for (std::size_t index = 0; index < groups.size(); ++index) {
    if (!started[index]) {
      results[index].outcome = TargetOutcome::Skipped;
      results[index].lastMessage = stopped ? *stopped : kCanaryFailed;
    }
  }
  return results;
}

}  // namespace runs
