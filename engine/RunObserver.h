#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct PassPlan;

// Progress of an update run for front ends that report it (the terminal front end's lines, the window's
// taskbar button). Every hook does nothing by default; all are called on the thread that runs the engine.
//
// The hooks of a pass (from passStarted() to passFinished(), journalOpened() and failureCounted() among
// them) may throw to end the run, as the window does to stop a run when the session ends: the exception
// leaves UpdateEngine::Run() unchanged, as a file error would, once every record written so far is on
// disk, the logs are closed and the wait window and busy cursor are gone; no version is stamped. A hook
// that throws from statementDone() or scriptBytesRead() does so after the statement's record is written.
// The connect hooks (connectFailed(), settingsRefused(), connected()) must not throw: the wait window is
// still up when they are called and would stay.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A connect failed; the operator only sees the fixed message, this is the driver's own reason.
  virtual void connectFailed(const std::string& /*reason*/) {}
  // A connect was refused before the server was asked, as its settings cannot be used; the operator
  // sees the fixed message, this says which setting and why.
  virtual void settingsRefused(const std::string& /*reason*/) {}
  // A connect succeeded; the driver's description of how the link is protected, empty when it has none,
  // and the client library file it went through with those passed over before it.
  virtual void connected(const std::string& /*linkDescription*/, const std::string& /*clientLibrary*/) {}
  // A pass starts, before its script is opened: the run's plan of it (its number, the script's full name,
  // the log's name and how its failures count), as the run decided it before its first pass.
  virtual void passStarted(const PassPlan& /*pass*/) {}
  // How the current pass sends its lines (the driver's words: "lines sent ahead of their answers, ...",
  // "one line at a time: ..."), once its first statement is to go; not called when the driver has none.
  virtual void passSending(const std::string& /*how*/) {}
  // A line of a pass that sends lines ahead went alone once every answer before it was read: its line
  // number and why.
  virtual void lineNotSentAhead(long /*line*/, const std::string& /*why*/) {}
  // With the journal on: a database's journal was opened for the run, holding `lines` lines.
  virtual void journalOpened(const std::string& /*table*/, std::size_t /*lines*/) {}
  // One statement of the current pass was executed.
  virtual void statementDone(bool /*failed*/) {}
  // One line of the current pass was skipped: the journal holds it as already in. Not a statementDone().
  virtual void statementSkipped() {}
  // A statement of the current pass failed and its log record is written: its line number in the script
  // (counting from 1), the line as read and the error's text, as the record holds them. Called before
  // statementDone().
  virtual void statementFailed(long /*line*/, std::string_view /*statement*/, std::string_view /*error*/) {}
  virtual void passFinished() {}
  // After each statement and at each pass's end: the script bytes read so far by the run over those of
  // all its passes (the scripts' sizes when the first pass starts; a script that cannot be read counts
  // 0). A finished pass counts whole. `read` never exceeds `total`.
  virtual void scriptBytesRead(std::uint64_t /*read*/, std::uint64_t /*total*/) {}
  // A failure of a counted pass raised the run's failure count; called once for each, after its record.
  virtual void failureCounted() {}
  // Work of the run was committed in a database, before the statementDone() of its line: a line that
  // succeeded outside a rehearsal, the stamp that recorded the version, or a statement that ended a
  // rehearsal's transaction (which kept what it and the lines before it on that connection did). Not
  // called for a failed line, a line skipped by the journal or a line rolled back with its journal row.
  virtual void workCommitted() {}
};

}  // namespace engine
