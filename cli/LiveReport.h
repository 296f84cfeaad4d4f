#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/RunReport.h"
#include "engine/RunObserver.h"
#include "runs/TargetRun.h"
#include "runs/TargetWatch.h"

namespace cli {

// The --report file while the command runs, rewritten whole (textio::writeWholeFile) at begin(), when
// a group starts and when it finishes, and while lines run (a pass started, a statement done or skipped)
// when at least `interval` has gone by on `clock` since the last write. Each write holds the state of
// that moment: "finished" false, the command's "exitStatus" null, each target "waiting", "running" with
// its passes so far and where it is, or as it ended. A write that fails is tried again at the next
// occasion; the command's last write, the final report, is not this class's and names its own failure.
class LiveReport : public runs::TargetWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `report`: the command's report as it starts, its targets in order; `groupSizes`: how many of those
  // targets each group covers, in order (the first group the first ones, and so on).
  LiveReport(std::string file, RunReport report, std::vector<std::size_t> groupSizes, Clock clock,
             std::chrono::steady_clock::duration interval = std::chrono::seconds(2));
  ~LiveReport() override;
  LiveReport(const LiveReport&) = delete;
  LiveReport& operator=(const LiveReport&) = delete;

  // The first write: every target waiting.
  void begin();
  // The check's and the rehearsal's notes, for the writes that follow.
  void setNotes(std::vector<engine::ScriptNote> notes);
  engine::RunObserver& groupStarted(std::size_t group) override;
  void groupFinished(std::size_t group, const runs::TargetResult& result) override;

 private:
  class GroupObserver;
  // Under mutex_.
  void write();
  void writeWhenDue();
  void setGroup(std::size_t group, TargetState state, const runs::TargetResult& result);

  const std::string file_;
  RunReport report_;
  std::vector<std::size_t> firstTarget_;  // of each group, and one past the last
  const Clock clock_;
  const std::chrono::steady_clock::duration interval_;
  const std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastWrite_;
  std::vector<std::unique_ptr<GroupObserver>> observers_;
  std::mutex mutex_;
};

}  // namespace cli
