/*
 * Builds the list of script passes from the installation type, joining names to folders without
 * opening a file. Passes 1 and 2 exist for both types and differ only in their scripts, so local
 * and state-level runs use the same log names for them.
 */
#include "engine/PassPlan.h"

namespace engine {

namespace {

// Script names: the local ones, and the state-level ones where the two differ.
constexpr const char* kProductScript = "insert_KRU.sql";
constexpr const char* kProductStateScript = "insert_KRU_p.sql";
constexpr const char* kOptionScript = "insert_option_KRU.sql";
constexpr const char* kOptionStateScript = "insert_option_KRU_p.sql";
constexpr const char* kPelScript = "insert_PEL.sql";
constexpr const char* kProductLog = "log.txt";
constexpr const char* kOptionLog = "logO.txt";
constexpr const char* kPelLog = "logPEL.txt";

}  // namespace

std::vector<PassPlan> plannedPasses(InstallationType installationType, const std::string& scriptDirectory,
                                    const std::string& logDirectory) {
  if (installationType == InstallationType::None) {
    return {};
  }
  const bool stateLevel = installationType == InstallationType::Estadual;
  // The parts are joined without a separator: a logDirectory of "logs" would give "logslog.txt".
  std::vector<PassPlan> passes{
      {1, scriptDirectory + (stateLevel ? kProductStateScript : kProductScript), logDirectory + kProductLog,
       PassQuery::Product, FailurePolicy::Counted},
      {2, scriptDirectory + (stateLevel ? kOptionStateScript : kOptionScript), logDirectory + kOptionLog,
       PassQuery::Product, FailurePolicy::LogOnly},
  };
  // Added last, so a local run gets passes 1, 2, 3 in that order and a state-level run 1, 2.
  if (!stateLevel) {
    passes.push_back(
        {3, scriptDirectory + kPelScript, logDirectory + kPelLog, PassQuery::Pel, FailurePolicy::Counted});
  }
  return passes;
}

}  // namespace engine
