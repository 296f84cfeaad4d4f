/*
 * The engine's callbacks store the newest values in atomics, and one posted update reads them
 * later on the window's thread.
 */
#include "winapp/RunProgress.h"

namespace winapp {

void RunProgress::start() noexcept {
  read_ = 0;
  total_ = 0;
  failed_ = false;
  stop_ = false;
  button_.showProgress(0, 0);
}

void RunProgress::finish() noexcept {
  button_.clear();
}

void RunProgress::statementDone(bool /*failed*/) {
  if (stop_) {
    throw RunStopped();
  }
}

void RunProgress::scriptBytesRead(std::uint64_t read, std::uint64_t total) {
  total_ = total;
  read_ = read;
  schedule();
}

void RunProgress::failureCounted() {
  failed_ = true;
  schedule();
}

void RunProgress::schedule() {
  if (pending_.exchange(true)) {
    return;  // the update waiting there shows the newest values
  }
  window_.post([this] {
    // Cleared before the values are read, so that a change arriving after the read posts an update
    // of its own and is not lost.
    pending_ = false;
    button_.showProgress(read_, total_);
    if (failed_) {
      button_.showError();
    }
  });
}

}  // namespace winapp
