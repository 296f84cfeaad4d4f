/*
 * Keeps a running command's report in memory and rewrites it to disk as its groups of targets
 * progress. groupStarted() hands out an observer whose hooks add to a tally; each write first
 * copies the running groups' tallies into the report's targets, then serialises the whole. One
 * mutex covers the report, the tallies and the write itself, so hooks from several threads take
 * turns.
 */
#include "cli/LiveReport.h"

#include "cli/ExitStatus.h"

#include <utility>

#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace cli {

// One group's hooks, counted as the final report counts them (passes, statements, failures, changed)
// and taken into the report's targets at each write.
class LiveReport::GroupObserver : public engine::RunObserver {
 public:
  explicit GroupObserver(LiveReport& live) : live_(live), tally_("", true) {}

  void passStarted(const engine::PassPlan& pass) override {
    const std::lock_guard lock(live_.mutex_);
    tally_.passStarted(pass);
    live_.writeWhenDue();
  }
  void statementFailed(long line, std::string_view statement, std::string_view error) override {
    const std::lock_guard lock(live_.mutex_);
    tally_.statementFailed(line, statement, error);
  }
  void statementDone(bool failed) override {
    const std::lock_guard lock(live_.mutex_);
    tally_.statementDone(failed);
    live_.writeWhenDue();
  }
  void statementSkipped() override {
    const std::lock_guard lock(live_.mutex_);
    tally_.statementSkipped();
    live_.writeWhenDue();
  }
  void workCommitted() override {
    const std::lock_guard lock(live_.mutex_);
    tally_.workCommitted();
  }

  // The run so far, as a target's result; under the report's mutex.
  runs::TargetResult soFar() const {
    // The other fields keep their defaults until groupFinished() brings the final result.
    runs::TargetResult result;
    result.statements = tally_.statements;
    result.changed = tally_.changed;
    result.passes = tally_.passes;
    return result;
  }
  // True from groupStarted() to groupFinished(); while it holds, each write() replaces the group's
  // results with the tally.
  bool running = false;

 private:
  LiveReport& live_;
  runs::RunTally tally_;
};

LiveReport::LiveReport(std::string file, RunReport report, std::vector<std::size_t> groupSizes, Clock clock,
                       std::chrono::steady_clock::duration interval)
    : file_(std::move(file)),
      report_(std::move(report)),
      clock_(std::move(clock)),
      interval_(interval),
      started_(clock_()),
      lastWrite_(started_) {
  report_.finished = false;
  // Sizes {2, 3} give {0, 2, 5}: group 1 covers targets 2 to 4. The sizes must not add up to more
  // than the report's targets, as setGroup() does not check.
  firstTarget_.push_back(0);
  for (const std::size_t size : groupSizes) {
    firstTarget_.push_back(firstTarget_.back() + size);
    observers_.push_back(std::make_unique<GroupObserver>(*this));
  }
  for (TargetRecord& record : report_.targets) {
    record.state = TargetState::Waiting;
  }
}

// Defined here, where GroupObserver is complete, as the unique_ptrs need to delete it.
LiveReport::~LiveReport() = default;

void LiveReport::begin() {
  const std::lock_guard lock(mutex_);
  write();
}

void LiveReport::setNotes(std::vector<engine::ScriptNote> notes) {
  const std::lock_guard lock(mutex_);
  report_.notes = std::move(notes);
}

engine::RunObserver& LiveReport::groupStarted(std::size_t group) {
  const std::lock_guard lock(mutex_);
  observers_[group]->running = true;
  setGroup(group, TargetState::Running, {});
  write();
  // Stays valid for this object's life: the vector does not grow after the constructor.
  return *observers_[group];
}

void LiveReport::groupFinished(std::size_t group, const runs::TargetResult& result) {
  const std::lock_guard lock(mutex_);
  // Cleared before write(), which would otherwise put the tally over the final result.
  observers_[group]->running = false;
  setGroup(group, TargetState::Ended, result);
  write();
}

void LiveReport::setGroup(std::size_t group, TargetState state, const runs::TargetResult& result) {
  for (std::size_t index = firstTarget_[group]; index < firstTarget_[group + 1]; ++index) {
    TargetRecord& record = report_.targets[index];
    record.state = state;
    record.result = result;
    if (state == TargetState::Ended) {
      record.exitStatus = exitStatus(result.outcome, report_.mode);
    }
  }
}

void LiveReport::writeWhenDue() {
  if (clock_() - lastWrite_ >= interval_) {
    write();
  }
}

void LiveReport::write() {
  for (std::size_t group = 0; group < observers_.size(); ++group) {
    if (observers_[group]->running) {
      setGroup(group, TargetState::Running, observers_[group]->soFar());
    }
  }
  const auto now = clock_();
  report_.seconds = std::chrono::duration<double>(now - started_).count();
  // Set before the attempt, so a failed write also waits out the interval before writeWhenDue()
  // tries again.
  lastWrite_ = now;
  try {
    textio::writeWholeFile(file_, reportJson(report_));
  } catch (const textio::IoError&) {
    // The next occasion tries again; the final report names a file that cannot be written.
  }
}

}  // namespace cli
