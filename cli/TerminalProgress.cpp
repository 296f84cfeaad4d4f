/*
 * Keeps one progress line up to date on a stream while other lines are printed around it. The
 * run's events change the counters, and draw() rewrites the line at most once per interval unless
 * a redraw is pending. Whatever prints a line of its own first takes the progress line away with
 * clearLine(). Each message must be wrapped in suspend() and resume(), and finish() must come
 * last, as it ends an open line and prints a reason still waiting. Free functions build the texts,
 * so that they can also be used without a progress object.
 */
#include "cli/TerminalProgress.h"

#include <algorithm>
#include <filesystem>

#include "engine/PassPlan.h"
#include "frontend/DisplayText.h"

namespace cli {

namespace {

// Rewriting the line for every statement would cost more than the statements on a fast server.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// An empty secret is passed over because find() locates an empty string in every text, which would
// withhold every reason.
bool containsAny(const std::string& text, const std::vector<std::string>& secrets) {
  return std::ranges::any_of(
      secrets, [&](const std::string& secret) { return !secret.empty() && text.find(secret) != text.npos; });
}

}  // namespace

std::string connectReasonLine(const std::string& reason, const std::vector<std::string>& secrets) {
  if (containsAny(reason, secrets)) {
    return "raduzizokru-cli: connect failed; the client library's reason is not shown, as it contains a "
           "password\n";
  }
  std::string line = "raduzizokru-cli: connect failed: " + reason;
  // The reason may bring its own line break; one is added only when it is missing, so no blank
  // line follows.
  if (!line.ends_with('\n')) {
    line += '\n';
  }
  return line;
}

std::string settingsRefusedLine(const std::string& reason) {
  return "raduzizokru-cli: " + reason + "\n";
}

std::string connectedLines(const std::string& linkDescription, const std::string& clientLibrary) {
  std::string lines;
  if (!clientLibrary.empty()) {
    lines += "raduzizokru-cli: client library: " + clientLibrary + "\n";
  }
  if (!linkDescription.empty()) {
    lines += "raduzizokru-cli: connected: " + linkDescription + "\n";
  }
  return lines;
}

std::string passName(int pass) {
  switch (pass) {
    case 1:
      return "product inserts";
    case 2:
      return "product options";
    case 3:
      return "PEL inserts";
    default:
      return "pass " + std::to_string(pass);
  }
}

TerminalProgress::TerminalProgress(std::FILE* out, bool showProgress, bool terminal, bool verbose,
                                   std::vector<std::string> secrets, std::function<Clock::time_point()> now)
    : out_(out),
      showProgress_(showProgress),
      terminal_(terminal),
      verbose_(verbose),
      secrets_(std::move(secrets)),
      now_(std::move(now)) {}

// The reason is only stored here. It is printed by the next resume(), after the operator's
// message, or by finish() when no message comes.
void TerminalProgress::connectFailed(const std::string& reason) {
  if (verbose_) {
    pendingReason_ = connectReasonLine(reason, secrets_);
  }
}

// Stored whether or not `verbose_` is set, and it replaces a reason still waiting.
void TerminalProgress::settingsRefused(const std::string& reason) {
  pendingReason_ = settingsRefusedLine(reason);
}

void TerminalProgress::connected(const std::string& linkDescription, const std::string& clientLibrary) {
  const std::string line = connectedLines(linkDescription, clientLibrary);
  if (verbose_ && !line.empty()) {
    clearLine();
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }
}

void TerminalProgress::journalOpened(const std::string& table, std::size_t lines) {
  // Set outside the `verbose_` test, because the pass lines mention skipped statements whenever a
  // journal is open. Nothing in this class sets it back, so it holds for later passes too.
  journal_ = true;
  if (verbose_) {
    clearLine();
    const std::string line = "raduzizokru-cli: journal " + table + ": " +
                             frontend::groupedNumber(static_cast<long>(lines)) + " lines already in\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }
}

void TerminalProgress::passSending(const std::string& how) {
  if (verbose_) {
    clearLine();
    // The number comes from the last passStarted(), which therefore has to be called before this.
    const std::string line =
        "raduzizokru-cli: pass " + std::to_string(pass_) + " " + passName(pass_) + ": " + how + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    // The progress line was just cleared, so the next statement brings it back without waiting for
    // the interval.
    redrawPending_ = true;
  }
}

void TerminalProgress::lineNotSentAhead(long line, const std::string& why) {
  if (verbose_) {
    clearLine();
    const std::string text = "raduzizokru-cli: pass " + std::to_string(pass_) + " line " +
                             std::to_string(line) + " not sent ahead: " + why + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    redrawPending_ = true;
  }
}

// The counts and the start time are set before draw(), which reads them; otherwise the first line
// would show the previous pass's figures.
void TerminalProgress::passStarted(const engine::PassPlan& pass) {
  inPass_ = true;
  skipped_ = 0;
  pass_ = pass.number;
  script_ = std::filesystem::path(pass.scriptFile).filename().string();
  log_ = pass.logFile;
  statements_ = 0;
  failures_ = 0;
  started_ = now_();
  draw();
}

void TerminalProgress::statementDone(bool failed) {
  ++statements_;
  if (failed) {
    ++failures_;
  }
  // The counts rise on every call and only the drawing is held back: after a draw at 0 ms,
  // statements at 40 and 90 ms stay silent and one at 100 ms redraws.
  if (redrawPending_ || now_() - drawn_ >= kRedrawInterval) {
    draw();
  }
}

void TerminalProgress::statementSkipped() {
  ++skipped_;
  if (redrawPending_ || now_() - drawn_ >= kRedrawInterval) {
    draw();
  }
}

// Without a pass in progress this does nothing, so a second call prints no second summary.
void TerminalProgress::passFinished() {
  if (!inPass_) {
    return;
  }
  inPass_ = false;
  // A redraw left pending would make finish() draw the finished pass again below its summary.
  redrawPending_ = false;
  clearLine();
  if (showProgress_) {
    const std::string skipped = journal_ ? ", " + std::to_string(skipped_) + " skipped as already in" : "";
    std::fprintf(out_, "pass %d %s: %ld statements run%s, %ld failed, log %s\n", pass_,
                 passName(pass_).c_str(), statements_, skipped.c_str(), failures_, log_.c_str());
  }
  if (verbose_ && journal_) {
    std::fprintf(out_, "raduzizokru-cli: pass %d %s skipped %s lines already in the journal\n", pass_,
                 passName(pass_).c_str(), frontend::groupedNumber(skipped_).c_str());
  }
  std::fflush(out_);
}

void TerminalProgress::suspend() {
  clearLine();
}

void TerminalProgress::resume() {
  // suspend() has already cleared the progress line, so the reason starts on a line of its own.
  printPendingReason();
  // The engine shows a failing statement's message before it reports the statement done; the line comes
  // back with that report, so that it never shows the counts from before the failure.
  redrawPending_ = inPass_;
}

void TerminalProgress::finish() {
  // Brings back a line that a message took away, so that a pass cut short shows its counts up to
  // the end.
  if (redrawPending_) {
    draw();
  }
  if (lineShown_) {
    // A pass that an error ended keeps its last state on screen.
    std::fputc('\n', out_);
    lineShown_ = false;
    lineLength_ = 0;
  }
  inPass_ = false;
  printPendingReason();
  std::fflush(out_);
}

void TerminalProgress::draw() {
  // The time is noted even when no line is shown, so that the interval test in the statement calls
  // keeps working.
  drawn_ = now_();
  redrawPending_ = false;
  if (!showProgress_) {
    return;
  }
  // Whole tenths of a second, cut and not rounded: 12380 ms gives 123, shown as "12.3 s".
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(drawn_ - started_).count() / 100;
  const std::string skipped = journal_ ? std::to_string(skipped_) + " already in, " : "";
  const std::string line = "pass " + std::to_string(pass_) + " " + passName(pass_) + " (" + script_ +
                           "): " + std::to_string(statements_) + " statements, " + skipped +
                           std::to_string(failures_) + " failed, " + std::to_string(tenths / 10) + "." +
                           std::to_string(tenths % 10) + " s";
  clearLine();
  std::fputs(line.c_str(), out_);
  lineShown_ = true;
  lineLength_ = line.size();
  std::fflush(out_);
}

void TerminalProgress::clearLine() {
  if (!lineShown_) {
    return;
  }
  // The escape sequence erases to the end of the line. Without it the old text is overwritten with
  // as many blanks as it had bytes, and the second return puts the cursor back at the start.
  if (terminal_) {
    std::fputs("\r\033[K", out_);
  } else {
    std::fprintf(out_, "\r%*s\r", static_cast<int>(lineLength_), "");
  }
  lineShown_ = false;
  lineLength_ = 0;
  std::fflush(out_);
}

void TerminalProgress::printPendingReason() {
  if (pendingReason_.empty()) {
    return;
  }
  // Cleared once written, so that the next message does not repeat it.
  std::fwrite(pendingReason_.data(), 1, pendingReason_.size(), out_);
  pendingReason_.clear();
  std::fflush(out_);
}

}  // namespace cli
