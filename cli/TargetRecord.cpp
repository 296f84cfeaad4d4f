/*
 * Spreads each group's result over the targets that share it, and counts the records whose run
 * changed a database.
 */
#include "cli/TargetRecord.h"

#include <algorithm>

#include "cli/ExitStatus.h"

namespace cli {

std::vector<TargetRecord> targetRecords(const std::vector<runs::TargetGroup>& groups,
                                        const std::vector<runs::TargetResult>& results, runs::Mode mode) {
  std::vector<TargetRecord> records;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // A group with two targets yields two records, each with its own copy of the result.
    for (const runs::Target& target : groups[index].targets) {
      // Groups and results are paired by index, so both must be in the same order. `state` is not
      // given and keeps its default, Ended.
      records.push_back({runs::targetName(target), target, groups[index].database, groups[index].host,
                         exitStatus(results[index].outcome, mode), results[index]});
    }
  }
  return records;
}

long changedTargets(const std::vector<TargetRecord>& targets) {
  return static_cast<long>(
      std::ranges::count_if(targets, [](const TargetRecord& record) { return record.result.changed; }));
}

}  // namespace cli
