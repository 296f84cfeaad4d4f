#include "engine/ScriptPass.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/DbError.h"
#include "engine/LineJournal.h"
#include "engine/OperatorServices.h"
#include "engine/RehearsalCheck.h"
#include "engine/RunObserver.h"

namespace engine {

namespace {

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

// With a journal row, the line and its row go in one transaction.
std::optional<StatementFailure> executionFailureOf(db::TZQuery& query, const db::CompanionRow* journalRow,
                                                   std::string_view lead, JournalOutcome& journal) {
  try {
    if (journalRow != nullptr) {
      query.ExecSQLWithRow(*journalRow);
    } else {
      query.ExecSQL();
    }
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

// The line as read, from the query's text: a line holds no line break, so the text is the line and
// CR LF, or empty.
std::string_view lineOf(const db::TZQuery& query) {
  const std::string_view text = query.SQLText();
  return text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
}

// What ends the run once the lost connection's statement is reported and logged. Whether the server
// committed that statement before the answer was lost cannot be known.
std::string lostConnectionText(std::string_view reason, const std::string& logFile) {
  return "Connection to the server lost (" + std::string(reason) + "). The statement of the last record in " +
         logFile + " may or may not have been committed: check it in the database; no later line was run";
}

// One record per failed statement: the line as read, " - ", the error's text unchanged, CR LF. Written
// piece by piece: a line may be very long, and a Firebird error text holds it once more.
void writeFailureRecord(textio::TextFile& log, std::string_view line, std::string_view errorText) {
  log.write(line);
  log.write(" - ");
  log.write(errorText);
  log.writeLineEnd();
}

// What ends the run when a line's journal row cannot be written: the table, the server's reason, and the
// line, which was rolled back.
std::string journalNotWrittenText(const std::string& table, std::string_view reason, long number,
                                  const std::string& scriptFile) {
  // A server's DETAIL ends with a full stop of its own.
  const std::string_view stop = reason.ends_with('.') ? "" : ".";
  return "The journal table " + table + " cannot be written: " + std::string(reason) + std::string(stop) +
         " Line " + std::to_string(number) + " of " + scriptFile +
         " was rolled back with its row; no later line was run";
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

void runScriptPass(const ScriptPass& pass, textio::TextFile& script, textio::TextFile& log,
                   const PassReporting& reporting) {
  reporting.observer.passStarted(pass.number, pass.scriptFile, pass.logFile);
  script.bind(pass.scriptFile);
  log.bind(pass.logFile);
  script.openForReading();
  log.createForWriting();

  const std::string_view lead = pass.policy == FailurePolicy::Counted ? kCountedFailureMessage : "";
  std::optional<LineKeys> keys;
  if (pass.journal != nullptr) {
    keys.emplace(pass.scriptFile);
  }
  for (long number = 1; !script.atEnd(); ++number) {
    std::string line = script.readLine();
    std::optional<db::CompanionRow> journalRow;
    if (keys) {
      const JournalKey key = keys->next(line);
      if (pass.journal->holds(key)) {
        reporting.observer.statementSkipped();
        reporting.observer.scriptBytesRead(runBytesRead(reporting.bytes, script.bytesRead()),
                                           reporting.bytes.total);
        continue;
      }
      journalRow = pass.journal->rowFor(key, number);
    }
    pass.query.Close();
    pass.query.ClearSQL();
    pass.query.SetSQL(std::move(line));
    JournalOutcome journal;
    const auto failure = executionFailureOf(pass.query, journalRow ? &*journalRow : nullptr, lead, journal);
    if (journal.kind == JournalOutcome::RecordedAlready) {
      reporting.observer.statementSkipped();
      reporting.observer.scriptBytesRead(runBytesRead(reporting.bytes, script.bytesRead()),
                                         reporting.bytes.total);
      continue;
    }
    if (journal.kind == JournalOutcome::NotWritten) {
      // The line's record is in its log and the observer hears of it, as for any line that did not take
      // effect, before the run ends.
      writeFailureRecord(log, lineOf(pass.query), journal.text);
      reporting.observer.statementFailed(number, lineOf(pass.query), journal.text);
      reporting.observer.statementDone(true);
      throw JournalError(journalNotWrittenText(journalRow->table, journal.text, number, pass.scriptFile));
    }
    if (failure) {
      const bool counted = pass.policy == FailurePolicy::Counted;
      const auto showCounted = [&] {
        if (counted) {
          reporting.services.showMessage(failure->message);
        }
      };
      // The record is in the log before the message is up, so that a program ended while it is (killed,
      // a session's end, an output gone) has not lost it; a record that fails still follows the message.
      try {
        writeFailureRecord(log, lineOf(pass.query), failure->text());
      } catch (const std::exception&) {
        showCounted();
        throw;
      }
      showCounted();
      if (counted) {
        ++reporting.failureCount;
        reporting.observer.failureCounted();
      }
      reporting.observer.statementFailed(number, lineOf(pass.query), failure->text());
    }
    reporting.observer.statementDone(failure.has_value());
    reporting.observer.scriptBytesRead(runBytesRead(reporting.bytes, script.bytesRead()),
                                       reporting.bytes.total);
    if (failure && failure->rehearsalEnded) {
      throw db::ConnectionLost(rehearsalEndedText(pass.logFile));
    }
    if (failure && failure->connectionLost) {
      // Every later line would fail unsent; the run ends here, as for a file error.
      throw db::ConnectionLost(lostConnectionText(failure->text(), pass.logFile));
    }
  }
  reporting.observer.scriptBytesRead(reporting.bytes.before + reporting.bytes.size, reporting.bytes.total);
  reporting.observer.passFinished();
}

}  // namespace engine
