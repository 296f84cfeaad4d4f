#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/RunObserver.h"

namespace cli {

// Progress of a run on stderr: while a pass runs, one line that is rewritten in place (pass, statements
// done, failures so far, elapsed time), then a summary line for the pass; with the journal on both count
// the lines skipped as already in too. With `verbose`, a failed connect's own reason follows the
// operator's message, a connect names its client library and how its link is protected, and with the
// journal on each journal opened says how many lines it holds and each pass how many it skipped.
// Settings that refused a connect are named after the message always. Messages on stdout are written between
// suspend() and resume() so that they never land inside a progress line.
class TerminalProgress : public engine::RunObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // `showProgress` switches the pass lines on; `terminal` says whether `out` understands the sequence
  // that clears a line. A reason that contains one of the `secrets` is withheld. `now` is where the
  // elapsed time and the redraw interval are read from.
  TerminalProgress(std::FILE* out, bool showProgress, bool terminal, bool verbose,
                   std::vector<std::string> secrets, std::function<Clock::time_point()> now = Clock::now);

  void connectFailed(const std::string& reason) override;
  void settingsRefused(const std::string& reason) override;
  void connected(const std::string& linkDescription, const std::string& clientLibrary) override;
  void journalOpened(const std::string& table, std::size_t lines) override;
  void passSending(const std::string& how) override;
  void lineNotSentAhead(long line, const std::string& why) override;
  void passStarted(const engine::PassPlan& pass) override;
  void statementDone(bool failed) override;
  void statementSkipped() override;
  void passFinished() override;

  // Around each message on stdout.
  void suspend();
  void resume();
  // The run is over, however it ended: ends an open progress line and prints what is still pending.
  void finish();

 private:
  void draw();
  void clearLine();
  void printPendingReason();

  std::FILE* out_;
  bool showProgress_;
  bool terminal_;
  bool verbose_;
  std::vector<std::string> secrets_;
  std::function<Clock::time_point()> now_;
  std::string pendingReason_;  // the whole line, printed after the next message

  bool inPass_ = false;
  bool lineShown_ = false;
  bool redrawPending_ = false;  // a message took the line away during a pass
  std::size_t lineLength_ = 0;
  int pass_ = 0;
  std::string script_;
  std::string log_;
  long statements_ = 0;
  long failures_ = 0;
  bool journal_ = false;  // a journal was opened: the lines tell the skipped ones too
  long skipped_ = 0;
  Clock::time_point started_;
  Clock::time_point drawn_;
};

// A failed connect's reason as the client library gave it, as one line of its own. Masking a password
// inside it would garble the text and show where the password's characters occur, so a reason that holds
// one of the `secrets` is not shown at all.
std::string connectReasonLine(const std::string& reason, const std::vector<std::string>& secrets);

// The line that names settings which refused a connect, and those of a connect that succeeded: the
// client library file it went through, and how its link is protected when the driver says.
std::string settingsRefusedLine(const std::string& reason);
std::string connectedLines(const std::string& linkDescription, const std::string& clientLibrary);

// The passes' names as the progress shows them: 1 "product inserts", 2 "product options", 3 "PEL inserts".
std::string passName(int pass);

}  // namespace cli
