#pragma once

#include <chrono>
#include <string>

namespace engine {

// What the front end hands in: the two password settings and the directory the scripts lie in (the
// running executable's directory, with its trailing separator); the state-level link's SSL mode and
// root certificate file (empty: not set); and why a password or SSL setting cannot be used (a sealed
// value that does not unseal on this machine, a value the settings file cannot give as written), which
// makes that connect fail without reaching the server.
// The later members have initializers so that settings of the first three alone stay complete.
struct EngineSettings {
  std::string LocalPassword;
  std::string StatePassword;
  std::string ScriptDirectory;
  std::string StateSslMode = {};
  std::string StateSslRootCert = {};
  std::string LocalPasswordProblem = {};
  std::string StatePasswordProblem = {};
  std::string StateSslProblem = {};  // why an SSL setting cannot be used, as the passwords' problems
  // The journal of the lines that took effect (LineJournal.h): on, or off as ever. A setting that is
  // neither refuses every run before it connects, with this text as its message.
  bool Journal = false;
  std::string JournalProblem = {};
  // Whether the state-level link sends lines ahead of the answers where the client library can
  // (ConnectionSettings::Pipeline). A setting that is neither on nor off refuses as the journal's does.
  bool Pipeline = true;
  std::string PipelineProblem = {};
  // How long a run waits for another run of the same database to let its lock go (RunLock.h) before it
  // refuses: long enough for that run's last statement to land on the server after it was stopped.
  std::chrono::milliseconds RunLockWait{10'000};
};

// Why StateSslMode cannot be used: it is none of libpq's sslmode values (disable, allow, prefer,
// require, verify-ca, verify-full, as libpq spells them: lower case), which the text names. Empty for one
// of them and for none given (libpq then decides).
std::string sslModeProblem(const std::string& mode);

}  // namespace engine
