#include "engine/ScriptPass.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DbError.h"
#include "engine/LineJournal.h"
#include "engine/OperatorServices.h"
#include "engine/RehearsalCheck.h"
#include "engine/RunObserver.h"

namespace engine {

namespace {

// "line 12", "lines 12 to 40": the lines sent ahead are in order and without gaps but for skipped ones.
std::string lineRange(const std::vector<long>& lines) {
  return lines.size() == 1 ? "line " + std::to_string(lines.front())
                           : "lines " + std::to_string(lines.front()) + " to " + std::to_string(lines.back());
}

// "1 line", "3 lines".
std::string countedLines(const std::vector<long>& lines) {
  return std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
}

constexpr const char* kCountedFailureMessage = "Ocorreu um erro ao incluir registro: ";

// The statement's failure: the message that shows it (the error's text after a lead), whether it left
// the connection unusable and whether it ended a rehearsal. The text is held once, inside the message.
struct StatementFailure {
  std::string message;
  std::size_t textStart;
  bool connectionLost;
  bool rehearsalEnded = false;

  std::string_view text() const { return std::string_view(message).substr(textStart); }
};

StatementFailure failureOf(const std::exception& e, std::string_view lead, bool connectionLost) {
  const std::string_view text = e.what();
  StatementFailure failure{std::string(), lead.size(), connectionLost};
  failure.message.reserve(lead.size() + text.size());
  failure.message += lead;
  failure.message += text;
  return failure;
}

// What became of a line that ran with its journal row: recorded with it, found recorded already (the
// row's key is there: a run of this database beside this one did the line), or its row could not be
// written; the line's work is then undone, and the text says why.
struct JournalOutcome {
  enum Kind { Recorded, RecordedAlready, NotWritten };
  Kind kind = Recorded;
  std::string text;
};

// The failure of one statement's execution or of its answer, or none; what became of its journal row in
// `journal`.
template <class Execution>
std::optional<StatementFailure> failureOfExecution(Execution&& execution, std::string_view lead,
                                                   JournalOutcome& journal) {
  try {
    execution();
    return std::nullopt;
  } catch (const db::RehearsalEnded& e) {
    StatementFailure failure = failureOf(e, lead, true);
    failure.rehearsalEnded = true;
    return failure;
  } catch (const db::CompanionRowPresent& e) {
    journal = {JournalOutcome::RecordedAlready, e.what()};
    return std::nullopt;
  } catch (const db::CompanionRowFailed& e) {
    journal = {JournalOutcome::NotWritten, e.what()};
    return std::nullopt;
  } catch (const db::ConnectionLost& e) {
    return failureOf(e, lead, true);
  } catch (const std::exception& e) {
    return failureOf(e, lead, false);
  }
}

// With a journal row, the line and its row go in one transaction.
std::optional<StatementFailure> executionFailureOf(db::TZQuery& query, const db::CompanionRow* journalRow,
                                                   std::string_view lead, JournalOutcome& journal) {
  return failureOfExecution(
      [&] {
        if (journalRow != nullptr) {
          query.ExecSQLWithRow(*journalRow);
        } else {
          query.ExecSQL();
        }
      },
      lead, journal);
}

// The line as read, from the query's text: a line holds no line break, so the text is the line and
// CR LF, or empty.
std::string_view lineOf(const db::TZQuery& query) {
  const std::string_view text = query.SQLText();
  return text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
}

// What ends the run once the lost connection's statement is reported and logged. Whether the server
// committed that statement before the answer was lost cannot be known, nor for the lines sent ahead
// after it (`inDoubt`, the line numbers of those).
std::string lostConnectionText(std::string_view reason, const std::string& logFile, long line,
                               const std::vector<long>& inDoubt) {
  if (inDoubt.empty()) {
    return "Connection to the server lost (" + std::string(reason) +
           "). The statement of the last record in " + logFile +
           " may or may not have been committed: check it in the database; no later line was run";
  }
  return "Connection to the server lost (" + std::string(reason) + "). The statement of the last record in " +
         logFile + " (line " + std::to_string(line) +
         ") may or may not have been committed, and so may the " + countedLines(inDoubt) +
         " sent after it (" + lineRange(inDoubt) + "): check them in the database; no later line was run";
}

// One record per failed statement: the line as read, " - ", the error's text unchanged, CR LF. Written
// piece by piece: a line may be very long, and a Firebird error text holds it once more.
void writeFailureRecord(textio::TextFile& log, std::string_view line, std::string_view errorText) {
  log.write(line);
  log.write(" - ");
  log.write(errorText);
  log.writeLineEnd();
}

// The lines sent ahead after one that ended the pass, once their answers were read as far as the
// connection gave them: those answered (each committed with its row, or its record in the log) and
// those whose answer never came.
struct SettledLines {
  std::vector<long> answered;
  std::vector<long> inDoubt;
};

// What ends the run when a line's journal row cannot be written: the table, the server's reason, the
// line, which was rolled back, and what became of the lines sent after it.
std::string journalNotWrittenText(const std::string& table, std::string_view reason, long number,
                                  const std::string& scriptFile, const std::string& logFile,
                                  const SettledLines& after) {
  // A server's DETAIL ends with a full stop of its own.
  const std::string_view stop = reason.ends_with('.') ? "" : ".";
  std::string text = "The journal table " + table + " cannot be written: " + std::string(reason) +
                     std::string(stop) + " Line " + std::to_string(number) + " of " + scriptFile +
                     " was rolled back with its row; ";
  const bool one = after.answered.size() == 1;
  const std::string ran = std::string(one ? " ran and was" : " ran, each") +
                          " committed with its row or recorded in " + logFile + " as failed";
  const std::string doubted = " may or may not have been committed: check " +
                              std::string(after.inDoubt.size() == 1 ? "it" : "them") + " in the database";
  if (!after.answered.empty() && !after.inDoubt.empty()) {
    text += "of the lines sent after it, " + lineRange(after.answered) + ran + ", and " +
            lineRange(after.inDoubt) + doubted + "; ";
  } else if (!after.answered.empty() || !after.inDoubt.empty()) {
    const std::vector<long>& lines = after.answered.empty() ? after.inDoubt : after.answered;
    text += "the " + countedLines(lines) + " sent after it (" + lineRange(lines) + ")" +
            (after.answered.empty() ? doubted : ran) + "; ";
  }
  return text + "no later line was run";
}

// What the run has read once `readInPass` bytes of this pass's script are read; a script that grew since
// its size was taken counts no more than that size.
std::uint64_t runBytesRead(const ScriptBytes& bytes, std::uint64_t readInPass) {
  return bytes.before + std::min(readInPass, bytes.size);
}

}  // namespace

std::uint64_t scriptSize(const std::string& scriptFile) noexcept {
  try {
    std::error_code error;
    const auto size = std::filesystem::file_size(
        std::filesystem::path(std::u8string(scriptFile.begin(), scriptFile.end())), error);
    return error ? 0 : size;
  } catch (...) {
    return 0;
  }
}

namespace {

// A line sent ahead whose answer is still to come: what its outcome is reported with.
struct LineInFlight {
  long number;
  std::string line;  // as read
  std::string journalTable;
  std::uint64_t bytesRead;  // of the pass's script once the line was read
};

// One pass's lines and their outcomes, reported in line order whether a line went alone or ahead.
class PassRun {
 public:
  PassRun(const ScriptPass& pass, textio::TextFile& log, const PassReporting& reporting)
      : pass_(pass),
        log_(log),
        reporting_(reporting),
        lead_(pass.policy == FailurePolicy::Counted ? kCountedFailureMessage : "") {}

  std::string_view lead() const { return lead_; }
  bool linesInFlight() const { return !inFlight_.empty(); }

  // Sends the query's line ahead when it may go; false when it is to go alone, once every answer before
  // it is read.
  bool sendAhead(long number, const db::CompanionRow* journalRow, std::uint64_t bytesRead) {
    std::string whyNot;
    if (pass_.query.SendAhead(journalRow, whyNot)) {
      inFlight_.push_back({number, std::string(lineOf(pass_.query)),
                           journalRow != nullptr ? journalRow->table : std::string(), bytesRead});
      while (pass_.query.AheadFull()) {
        answerOldest();
      }
      return true;
    }
    answerAll();
    if (!whyNot.empty()) {
      reporting_.observer.lineNotSentAhead(number, whyNot);
    }
    return false;
  }

  void answerAll() {
    while (!inFlight_.empty()) {
      answerOldest();
    }
  }

  // Once the pass ends with lines in flight on a connection that still answers: their records go to the
  // log, so that nothing answered is lost; nothing more is reported. A line whose answer or record did
  // not come is in doubt, and so are those after it.
  SettledLines settleQuietly() noexcept {
    SettledLines settled;
    try {
      for (; !inFlight_.empty(); inFlight_.pop_front()) {
        const LineInFlight& line = inFlight_.front();
        try {
          pass_.query.NextAnswer();
        } catch (const db::ConnectionLost&) {
          break;
        } catch (const db::CompanionRowPresent&) {
          // Done already by the run that wrote its row: no failure of the line.
        } catch (const std::exception& e) {
          writeFailureRecord(log_, line.line, e.what());
        }
        settled.answered.push_back(line.number);
      }
    } catch (...) {
      // The exception that ends the pass is the one to report.
    }
    for (const LineInFlight& line : inFlight_) {
      settled.inDoubt.push_back(line.number);
    }
    inFlight_.clear();
    return settled;
  }

  // A line's outcome, in line order: its record before its message box, its counting, the observer.
  void outcome(const LineInFlight& sent, const std::optional<StatementFailure>& failure,
               const JournalOutcome& journal) {
    const long number = sent.number;
    const std::string_view line = sent.line;
    if (journal.kind == JournalOutcome::RecordedAlready) {
      reporting_.observer.statementSkipped();
      reporting_.observer.scriptBytesRead(runBytesRead(reporting_.bytes, sent.bytesRead),
                                          reporting_.bytes.total);
      return;
    }
    if (journal.kind == JournalOutcome::NotWritten) {
      // The line's record is in its log and the observer hears of it, as for any line that did not take
      // effect, before the run ends.
      writeFailureRecord(log_, line, journal.text);
      reporting_.observer.statementFailed(number, line, journal.text);
      reporting_.observer.statementDone(true);
      // The lines sent after it went on in transactions of their own: what became of them is said too.
      const SettledLines after = settleQuietly();
      throw JournalError(journalNotWrittenText(sent.journalTable, journal.text, number, pass_.scriptFile,
                                               pass_.logFile, after));
    }
    if (failure) {
      const bool counted = pass_.policy == FailurePolicy::Counted;
      const auto showCounted = [&] {
        if (counted) {
          reporting_.services.showMessage(failure->message);
        }
      };
      // The record is in the log before the message is up, so that a program ended while it is (killed,
      // a session's end, an output gone) has not lost it; a record that fails still follows the message.
      try {
        writeFailureRecord(log_, line, failure->text());
      } catch (const std::exception&) {
        showCounted();
        throw;
      }
      showCounted();
      if (counted) {
        ++reporting_.failureCount;
        reporting_.observer.failureCounted();
      }
      reporting_.observer.statementFailed(number, line, failure->text());
    }
    // A statement that ended a rehearsal's transaction committed what the connection had done.
    if (failure ? failure->rehearsalEnded : !pass_.rehearsal) {
      reporting_.observer.workCommitted();
    }
    reporting_.observer.statementDone(failure.has_value());
    reporting_.observer.scriptBytesRead(runBytesRead(reporting_.bytes, sent.bytesRead),
                                        reporting_.bytes.total);
    if (failure && failure->rehearsalEnded) {
      throw db::ConnectionLost(rehearsalEndedText(pass_.logFile));
    }
    if (failure && failure->connectionLost) {
      // Every later line would fail unsent; the run ends here, as for a file error. The lines sent after
      // this one are in doubt, and the log says so after this line's record.
      std::vector<long> inDoubt;
      for (const LineInFlight& sent : inFlight_) {
        inDoubt.push_back(sent.number);
      }
      inFlight_.clear();
      if (!inDoubt.empty()) {
        log_.write("-- " + std::to_string(inDoubt.size()) +
                   " more sent and not answered: " + lineRange(inDoubt));
        log_.writeLineEnd();
      }
      throw db::ConnectionLost(lostConnectionText(failure->text(), pass_.logFile, number, inDoubt));
    }
  }

 private:
  void answerOldest() {
    const LineInFlight line = std::move(inFlight_.front());
    inFlight_.pop_front();
    JournalOutcome journal;
    const auto failure = failureOfExecution([&] { pass_.query.NextAnswer(); }, lead_, journal);
    outcome(line, failure, journal);
  }

  const ScriptPass& pass_;
  textio::TextFile& log_;
  const PassReporting& reporting_;
  const std::string_view lead_;
  std::deque<LineInFlight> inFlight_;
};

}  // namespace

void runScriptPass(const ScriptPass& pass, textio::TextFile& script, textio::TextFile& log,
                   const PassReporting& reporting) {
  script.bind(pass.scriptFile);
  log.bind(pass.logFile);
  script.openForReading();
  log.createForWriting();
  if (const std::string how = pass.query.SendingDescription(); !how.empty()) {
    reporting.observer.passSending(how);
  }

  PassRun run(pass, log, reporting);
  std::optional<LineKeys> keys;
  if (pass.journal != nullptr) {
    keys.emplace(pass.scriptFile);
  }
  try {
    for (long number = 1; !script.atEnd(); ++number) {
      std::string line = script.readLine();
      std::optional<db::CompanionRow> journalRow;
      if (keys) {
        const JournalKey key = keys->next(line);
        if (pass.journal->holds(key)) {
          // In line order: the lines before it are answered first.
          run.answerAll();
          reporting.observer.statementSkipped();
          reporting.observer.scriptBytesRead(runBytesRead(reporting.bytes, script.bytesRead()),
                                             reporting.bytes.total);
          continue;
        }
        journalRow = pass.journal->rowFor(key, number);
      }
      pass.query.Close();
      pass.query.ClearSQL();
      try {
        pass.query.SetSQL(std::move(line));
      } catch (...) {
        // The lines before it are reported before what the query refused ends the pass.
        run.answerAll();
        throw;
      }
      const db::CompanionRow* row = journalRow ? &*journalRow : nullptr;
      if (run.sendAhead(number, row, script.bytesRead())) {
        continue;
      }
      JournalOutcome journal;
      const auto failure = executionFailureOf(pass.query, row, run.lead(), journal);
      run.outcome({number, std::string(lineOf(pass.query)), row != nullptr ? row->table : std::string(),
                   script.bytesRead()},
                  failure, journal);
    }
    run.answerAll();
  } catch (...) {
    if (run.linesInFlight()) {
      run.settleQuietly();
    }
    throw;
  }
  reporting.observer.scriptBytesRead(reporting.bytes.before + reporting.bytes.size, reporting.bytes.total);
  reporting.observer.passFinished();
}

}  // namespace engine
