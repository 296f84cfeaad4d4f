#include "engine/ScriptPass.h"

#include "engine/ErrorText.h"
#include "engine/OperatorServices.h"
#include "engine/RunObserver.h"

namespace engine {

namespace {

constexpr const char* kCountedFailureMessage = "Ocorreu um erro ao incluir registro: ";

// One record per failed statement: the line as read, " - ", the error's text unchanged, CR LF. Written
// piece by piece: a line may be very long, and a Firebird error text holds it once more.
void writeFailureRecord(textio::TextFile& log, const std::string& line, const std::string& errorText) {
  log.write(line);
  log.write(" - ");
  log.write(errorText);
  log.writeLineEnd();
}

}  // namespace

void runScriptPass(const ScriptPass& pass, textio::TextFile& script, textio::TextFile& log,
                   const PassReporting& reporting) {
  reporting.observer.passStarted(pass.number, pass.scriptFile, pass.logFile);
  script.bind(pass.scriptFile);
  log.bind(pass.logFile);
  script.openForReading();
  log.createForWriting();

  while (!script.atEnd()) {
    const std::string line = script.readLine();
    pass.query.Close();
    pass.query.ClearSQL();
    pass.query.SetSQL(line);
    const auto failure = errorTextOf([&] { pass.query.ExecSQL(); });
    if (failure) {
      if (pass.policy == FailurePolicy::Counted) {
        reporting.services.showMessage(kCountedFailureMessage + *failure);
      }
      writeFailureRecord(log, line, *failure);
      if (pass.policy == FailurePolicy::Counted) {
        ++reporting.failureCount;
      }
    }
    reporting.observer.statementDone(failure.has_value());
  }
  reporting.observer.passFinished();
}

}  // namespace engine
