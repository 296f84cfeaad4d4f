/*
 * Carries out an update run: it validates the window's choices, connects, takes the run locks
 * unless rehearsing, probes the version table, runs the planned script passes and stamps version
 * 3400 when no failure was counted. ValidateAndConnect() must come first, because the SchemaPrefix
 * it sets tells later steps whether the installation is local (empty) or state-level. ZQuery1
 * serves the probes, the product passes and the stamp, so the probes and the stamp close it and
 * clear its SQL before use. The passes count into failureCount_, from which reportOutcome()
 * decides whether to stamp.
 */
#include "engine/UpdateEngine.h"

#include <cstdint>
#include <utility>

#include "engine/ConnectionProfiles.h"
#include "engine/ErrorText.h"
#include "engine/OperatorServices.h"
#include "engine/PassPlan.h"
#include "engine/RehearsalCheck.h"
#include "engine/RunFiles.h"
#include "engine/RunObserver.h"
#include "engine/ScriptPass.h"
#include "engine/WindowInputs.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace engine {

namespace {

constexpr int kNoStateChosen = -1;

constexpr const char* kChooseInstallationType = "Favor selecionar o tipo de Instalacao!";
constexpr const char* kCompleteStateSettings = "Favor informar todos os dados da configuracao Estadual!";
constexpr const char* kProductConnectFailed = "Erro ao conectar com o banco de dados";
constexpr const char* kPelConnectFailed = "Erro ao conectar com o banco de dados PEL";
constexpr const char* kAlreadyCurrent = "KRU encontra-se raduzizodo!";
constexpr const char* kCountedFailures = "Nao foi possivel raduzizor a versao corretamente!!!";
constexpr const char* kStampFailed = "Ocorreu um erro raduzizor a versao: ";
// reportOutcome() puts SchemaPrefix in front, so a state-level run shows "dbkru.TB_VERSAO has no
// row to stamp".
constexpr const char* kNoRowToStamp = "TB_VERSAO has no row to stamp";
constexpr const char* kStamped = "Raduzizocao efetuada com sucesso!!!";

// Why the state-level settings cannot be used: an unknown SSL mode is refused before libpq is asked, and
// so is a root certificate file that cannot be read, which libpq would pass over under "require" and so
// verify nothing.
std::string stateSettingsProblem(const EngineSettings& settings) {
  // The first problem found is the one returned, so this order decides which reason is reported
  // when several settings are bad. An empty result means the settings can be used.
  for (const std::string* problem : {&settings.StatePasswordProblem, &settings.StateSslProblem}) {
    if (!problem->empty()) {
      return *problem;
    }
  }
  if (std::string problem = sslModeProblem(settings.StateSslMode); !problem.empty()) {
    return problem;
  }
  if (!settings.StateSslRootCert.empty()) {
    try {
      // The contents are discarded: this tells only whether the file can be read, not whether it
      // holds a certificate.
      textio::readWholeFile(settings.StateSslRootCert);
    } catch (const textio::IoError& e) {
      return "StateSslRootCert \"" + settings.StateSslRootCert + "\" cannot be read: " + e.what();
    }
  }
  return {};
}

// One observer shared by the engines that have none of their own. It keeps observer_ from ever
// being null, so the calls on it need no check.
RunObserver& silentObserver() {
  static RunObserver observer;
  return observer;
}

}  // namespace

RunOutcome UpdateEngine::Run() {
  services_.showWaitWindow();
  if (!ValidateAndConnect()) {
    endWaiting();
    return RunOutcome::Refused;
  }
  // Which passes the run makes is decided once, for the level ValidateAndConnect chose.
  const std::vector<PassPlan> plan = passes();
  // Declared outside the try block because the result is needed after it; the catch only ends the
  // waiting before the exception goes on.
  bool linesAllowed = false;
  try {
    linesAllowed = rehearsalLinesAllowed(plan);
  } catch (...) {
    endWaiting();
    throw;
  }
  if (!linesAllowed) {
    endWaiting();
    return RunOutcome::Refused;
  }
  // Declared before the run's files and therefore destroyed after them, so the lock object
  // outlives the scripts and logs of the run.
  std::optional<RunLock> lock;
  try {
    lock = lockOrShowHeld();
  } catch (...) {
    endWaiting();
    throw;
  }
  // No lock is normal in a rehearsal. In a real run it means another run kept its lock past the
  // wait, and lockOrShowHeld() has already shown the message.
  if (!lock && !ZConnection1.Rehearsal) {
    endWaiting();
    return RunOutcome::Refused;
  }
  failureCount_ = 0;
  services_.setBusyCursor(true);

  // Lives outside the try block so that the handler can still reach the files and close them.
  // update() closes them itself when it gets as far as reporting an outcome.
  RunFiles files;
  RunOutcome outcome;
  try {
    outcome = update(files, lock ? &*lock : nullptr, plan);
  } catch (...) {
    // Whatever ended the run goes on to the front end unchanged, once every record written so far is on
    // disk and the operator is no longer kept waiting.
    files.closeAllQuietly();
    endWaiting();
    throw;
  }
  endWaiting();
  // Only Stamped and NotStamped close the window. After a refusal, or when the version is already
  // current, it stays open.
  if (outcome != RunOutcome::AlreadyCurrent && outcome != RunOutcome::Refused) {
    services_.closeMainWindow();
  }
  return outcome;
}

// The cheap checks on the window and the settings come before any connect, so a refusal there
// reaches no server. Each failing path shows one message and returns at once.
bool UpdateEngine::ValidateAndConnect() {
  const InstallationType installationType = inputs_.installationType();
  if (installationType == InstallationType::None) {
    services_.showMessage(kChooseInstallationType);
    return false;
  }
  // Only index -1 counts as no choice. The last entry of the state table is empty but has index
  // 27, so choosing it passes this check.
  if (installationType == InstallationType::Estadual &&
      (inputs_.stateIndex() == kNoStateChosen || inputs_.serverAddress().empty())) {
    services_.showMessage(kCompleteStateSettings);
    return false;
  }
  // A switch that is neither on nor off refuses every run before anything connects.
  for (const std::string* problem : {&settings_.JournalProblem, &settings_.PipelineProblem}) {
    if (!problem->empty()) {
      services_.showMessage(*problem);
      return false;
    }
  }
  if (installationType == InstallationType::Local) {
    // A state-level attempt before must not make this run probe and choose scripts for that schema.
    SchemaPrefix.clear();
    applyLocalProductProfile(ZConnection1, settings_.LocalPassword);
    // The product database is connected first, and a failure there returns before the PEL profile
    // is even applied.
    if (!connect(ZConnection1, settings_.LocalPasswordProblem)) {
      services_.showMessage(kProductConnectFailed);
      return false;
    }
    applyLocalPelProfile(ZConnection2, settings_.LocalPassword);
    if (!connect(ZConnection2, settings_.LocalPasswordProblem)) {
      services_.showMessage(kPelConnectFailed);
      return false;
    }
    return true;
  }
  applyStateProfile(ZConnection1, inputs_.stateText(), inputs_.serverAddress(), settings_.StatePassword);
  ZConnection1.SslMode = settings_.StateSslMode;
  ZConnection1.SslRootCert = settings_.StateSslRootCert;
  ZConnection1.Pipeline = settings_.Pipeline;
  // Set before the connect because the later steps build their table names from it and take a
  // non-empty prefix to mean a state-level installation.
  SchemaPrefix = kStateSchemaPrefix;
  if (!connect(ZConnection1, stateSettingsProblem(settings_))) {
    services_.showMessage(kProductConnectFailed);
    return false;
  }
  return true;
}

// Splits the report in two: the observer gets the detailed reason, while the caller shows the
// operator its general message. A non-empty problem returns before Connect() is called.
bool UpdateEngine::connect(db::TZConnection& connection, const std::string& problem) {
  if (!problem.empty()) {
    observer_->settingsRefused(problem);
    return false;
  }
  const auto failure = errorTextOf([&] { connection.Connect(); });
  if (failure) {
    observer_->connectFailed(*failure);
    return false;
  }
  observer_->connected(connection.linkDescription(), connection.clientLibrary());
  return true;
}

bool UpdateEngine::rehearsalLinesAllowed(const std::vector<PassPlan>& plan) {
  // An empty prefix means a local installation, which has no need of this PostgreSQL setting. Real
  // runs skip the check too.
  if (!ZConnection1.Rehearsal || SchemaPrefix.empty()) {
    return true;
  }
  ZQuery1.Close();
  ZQuery1.ClearSQL();
  ZQuery1.AddSQL("show standard_conforming_strings");
  ZQuery1.Open();
  const auto rows = ZQuery1.RowsAsText();
  ZQuery1.Close();
  // Only the exact answer "off" leads to the second check. No row, no column, a null or any other
  // value lets the rehearsal go on.
  if (rows.empty() || rows.front().empty() || rows.front().front() != "off") {
    return true;
  }
  const std::vector<RefusedLine> refused =
      rehearsalRefusals(plan, db::Dialect::PostgreSQL, db::PlainStrings::BackslashEscapes);
  // Every refused line gets its own message before the closing one, so the operator sees them all
  // in one attempt.
  for (const RefusedLine& line : refused) {
    services_.showMessage(refusalText(line));
  }
  if (!refused.empty()) {
    services_.showMessage(kRehearsalRefused);
  }
  return refused.empty();
}

// An empty result has two meanings that Run() tells apart by the rehearsal flag: nothing to take
// in a rehearsal, or a lock that stayed busy in a real run. Errors other than RunLockBusy pass
// through to Run().
std::optional<RunLock> UpdateEngine::lockOrShowHeld() {
  if (ZConnection1.Rehearsal) {
    for (const std::string& held : heldRunLocks(writtenDatabases())) {
      services_.showMessage(held);
    }
    return std::nullopt;
  }
  try {
    return RunLock::take(writtenDatabases(), settings_.RunLockWait);
  } catch (const RunLockBusy& e) {
    services_.showMessage(e.what());
    return std::nullopt;
  }
}

std::vector<LockedDatabase> UpdateEngine::writtenDatabases() {
  // The product database is always first and the PEL one second; update() relies on these
  // positions when it holds the journals.
  std::vector<LockedDatabase> databases{{ZConnection1, ZQuery1}};
  // As ValidateAndConnect() chose: a local installation has no schema prefix and connected both.
  if (SchemaPrefix.empty()) {
    databases.push_back({ZConnection2, ZQuery2});
  }
  return databases;
}

RunOutcome UpdateEngine::update(RunFiles& files, RunLock* lock, const std::vector<PassPlan>& plan) {
  // Probing after the lock is taken means that a run which waited for another one sees the version
  // that run recorded.
  if (versionAlreadyRecorded()) {
    services_.showMessage(kAlreadyCurrent);
    return RunOutcome::AlreadyCurrent;
  }
  Journals journals;
  if (settings_.Journal) {
    // A rehearsal reads the journals to run what a run would run, and leaves them as they are.
    const JournalUse use = ZConnection1.Rehearsal ? JournalUse::ReadOnly : JournalUse::Run;
    try {
      journals.product = openJournal(PassQuery::Product, use);
      if (inputs_.installationType() == InstallationType::Local) {
        journals.pel = openJournal(PassQuery::Pel, use);
      }
    } catch (const JournalError& e) {
      services_.showMessage(e.what());
      return RunOutcome::Refused;
    }
    // A null lock means a rehearsal, which holds no journals. The journals are opened first
    // because holdJournal() needs the table name that the open journal gives.
    if (lock != nullptr) {
      const std::vector<LockedDatabase> databases = writtenDatabases();
      try {
        lock->holdJournal(databases[0], journals.product->table(), settings_.RunLockWait);
        if (journals.pel) {
          lock->holdJournal(databases[1], journals.pel->table(), settings_.RunLockWait);
        }
      } catch (const RunLockBusy& e) {
        services_.showMessage(e.what());
        return RunOutcome::Refused;
      }
    }
  }
  runPasses(files, journals, plan);
  const RunOutcome outcome = reportOutcome();
  // Inside the try block of Run(), so an exception from closing still goes through its handler and
  // ends the waiting.
  files.closeAll();
  return outcome;
}

// Runs up to two selects on ZQuery1; the second is skipped when the first finds a row. The query
// is left open, and its next user closes it. Versions 3400 and 3500 both count as current, 3300
// does not.
bool UpdateEngine::versionAlreadyRecorded() {
  const auto rowsWhere = [&](const std::string& condition) {
    ZQuery1.Close();
    ZQuery1.ClearSQL();
    ZQuery1.AddSQL("select * from " + SchemaPrefix + "tb_versao where " + condition);
    ZQuery1.Open();
    return ZQuery1.RecordCount();
  };
  // A database already past 3.4 counts as current: the stamp would write 3400 over its version.
  return rowsWhere("nu_versao = 3400") > 0 || rowsWhere("nu_versao > 3400") > 0;
}

std::optional<LineJournal> UpdateEngine::openJournal(PassQuery query, JournalUse use) {
  if (!settings_.Journal) {
    return std::nullopt;
  }
  const bool product = query == PassQuery::Product;
  // The PEL journal gets an empty prefix, since PEL tables belong to the local installation, which
  // uses none.
  LineJournal journal =
      LineJournal::open(product ? ZQuery1 : ZQuery2, (product ? ZConnection1 : ZConnection2).dialect(),
                        product ? SchemaPrefix : std::string(), use);
  observer_->journalOpened(journal.table(), journal.size());
  return journal;
}

void UpdateEngine::runPasses(RunFiles& files, const Journals& journals, const std::vector<PassPlan>& plan) {
  // All sizes are measured before the first pass, so that each pass can be told its share of the
  // whole. With scripts of 100, 300 and 600, the total is 1000 and the passes start at 0, 100 and
  // 400.
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const PassPlan& pass : plan) {
    sizes.push_back(scriptSize(pass.scriptFile));
    total += sizes.back();
  }
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PassPlan& pass = plan[i];
    const bool product = pass.query == PassQuery::Product;
    // The installation type as read when its turn comes decides the PEL pass.
    if (!product && inputs_.installationType() != InstallationType::Local) {
      continue;
    }
    const std::optional<LineJournal>& journal = product ? journals.product : journals.pel;
    // The pass number picks the script and its log together; any number other than 1 or 2 uses the
    // third pair.
    textio::TextFile& script = pass.number == 1   ? files.script1
                               : pass.number == 2 ? files.script2
                                                  : files.script3;
    textio::TextFile& log = pass.number == 1 ? files.log1 : pass.number == 2 ? files.log2 : files.log3;
    observer_->passStarted(pass);
    // A null journal pointer means that the pass works without one. Both queries' passes take the
    // rehearsal flag from ZConnection1, as setRehearsal() gives both connections the same value.
    runScriptPass({pass.number, pass.scriptFile, pass.logFile, product ? ZQuery1 : ZQuery2, pass.policy,
                   journal ? &*journal : nullptr, ZConnection1.Rehearsal},
                  script, log, {services_, *observer_, failureCount_, {before, sizes[i], total}});
    before += sizes[i];
  }
}

RunOutcome UpdateEngine::reportOutcome() {
  // Any counted failure leaves the version table untouched, so the next run's probe does not take
  // this one for complete.
  if (failureCount_ != 0) {
    services_.showMessage(kCountedFailures);
    return RunOutcome::NotStamped;
  }
  ZQuery1.Close();
  ZQuery1.ClearSQL();
  // There is no where clause, so every row of the table is stamped.
  ZQuery1.SetSQL("update " + SchemaPrefix + "TB_VERSAO set NU_VERSAO = '3400', NU_VERSAO_BANCO = '3.4'");
  std::int64_t stampedRows = 0;
  auto failure = errorTextOf([&] { stampedRows = ZQuery1.ExecSQLCountingRows(); });
  if (!failure && stampedRows == 0) {
    // Nothing recorded the version: the next run would replay every script.
    failure = SchemaPrefix + kNoRowToStamp;
  }
  if (failure) {
    // Only the failure: a success message after it would report the failed stamp as done.
    services_.showMessage(kStampFailed + *failure);
    return RunOutcome::NotStamped;
  }
  // A rehearsal's work is rolled back, so the observer must not be told that it was committed.
  if (!ZConnection1.Rehearsal) {
    observer_->workCommitted();
  }
  services_.showMessage(kStamped);
  return RunOutcome::Stamped;
}

// Undoes both signs of waiting at once. Exits of Run() that come before the cursor was made busy
// call it too.
void UpdateEngine::endWaiting() {
  services_.setBusyCursor(false);
  services_.destroyWaitWindow();
}

// Each query is bound to its connection here, which works because the header declares the
// connection before the query; reordering those members would break it.
UpdateEngine::UpdateEngine(WindowInputs& inputs, OperatorServices& services, EngineSettings settings)
    : ZQuery1(ZConnection1),
      ZQuery2(ZConnection2),
      inputs_(inputs),
      services_(services),
      settings_(std::move(settings)),
      observer_(&silentObserver()) {
  ZConnection1.TransactIsolationLevel = db::tiReadCommitted;
}

void UpdateEngine::setObserver(RunObserver* observer) noexcept {
  observer_ = observer != nullptr ? observer : &silentObserver();
}

// Both connections must agree, because the engine asks only ZConnection1 whether the run is a
// rehearsal.
void UpdateEngine::setRehearsal(bool rehearsal) noexcept {
  ZConnection1.Rehearsal = rehearsal;
  ZConnection2.Rehearsal = rehearsal;
}

std::vector<PassPlan> UpdateEngine::passes() const {
  // As ValidateAndConnect() chose: a local installation has no schema prefix.
  return plannedPasses(SchemaPrefix.empty() ? InstallationType::Local : InstallationType::Estadual,
                       settings_.ScriptDirectory, logDirectory_);
}

// Joins the columns of each row with " / ": a version of 3300 with a null second column gives
// "3300 / NULL". The rows are copied out before the query is closed.
std::vector<std::string> UpdateEngine::versionRows() {
  ZQuery1.Close();
  ZQuery1.ClearSQL();
  ZQuery1.AddSQL("select cast(nu_versao as varchar(20)), cast(nu_versao_banco as varchar(20)) from " +
                 SchemaPrefix + "tb_versao");
  ZQuery1.Open();
  std::vector<std::string> rows;
  for (const auto& row : ZQuery1.RowsAsText()) {
    std::string text;
    for (const auto& column : row) {
      text += (text.empty() ? "" : " / ") + column.value_or("NULL");
    }
    rows.push_back(text);
  }
  ZQuery1.Close();
  return rows;
}

}  // namespace engine
