/*
 * Builds the list of targets by walking the options' sources in command-line order, taking the
 * next state for each --uf, the whole list for --all-states and the file's lines for --targets.
 */
#include "cli/NamedTargets.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/StateTable.h"
#include "runs/StateChoice.h"

namespace cli {

using runs::chooseState;
using runs::Target;
using runs::TargetsError;

std::vector<Target> targetsOf(const Options& options) {
  std::vector<Target> targets;
  std::size_t nextUf = 0;
  bool fileEmpty = false;
  for (const TargetSource source : options.targetSources) {
    switch (source) {
      case TargetSource::Uf: {
        // With --uf A, --targets F, --uf B the second --uf takes ufs[1] after the file's lines;
        // at() throws if there are fewer values than sources.
        const std::string& uf = options.ufs.at(nextUf++);
        targets.push_back({uf, chooseState(uf), options.server});
        break;
      }
      case TargetSource::AllStates:
        // The states, without the empty last entry, which names no state.
        for (const std::string_view entry : engine::kStateEntries) {
          if (!entry.empty()) {
            targets.push_back({std::string(entry), chooseState(std::string(entry)), options.server});
          }
        }
        break;
      case TargetSource::TargetsFile: {
        std::vector<Target> listed = runs::readTargetsFile(*options.targetsFile);
        // Only noted here, since a source further on may still name a target; the check waits for
        // the loop's end.
        fileEmpty = listed.empty();
        for (Target& target : listed) {
          targets.push_back(std::move(target));
        }
        break;
      }
    }
  }
  // A truncated or commented-out file would otherwise run nothing and report success.
  if (fileEmpty && targets.empty()) {
    throw TargetsError(*options.targetsFile + ": the file holds no target");
  }
  return targets;
}

}  // namespace cli
