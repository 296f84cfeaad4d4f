/*
 * Runs groups of targets and prints each result as one block under its heading, followed by a
 * summary. showSeveralTargets() hands a callback to the runner; the callback builds the text with
 * heading() and targetText(), writes it and answers whether further groups may start. After the
 * runs come the skipped groups, the summary table and the summary file. The first failure to write
 * the output is kept in one string that the callback and the closing steps share, and it silences
 * all later output while the records are still completed.
 */
#include "cli/TargetsOutput.h"

#include <cstdio>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/StandardOutput.h"
#include "cli/TerminalProgress.h"
#include "runs/Summary.h"

namespace cli {

namespace {

// Joins the names of targets that share one run, as in "A, B", since they have one result between
// them.
std::string targetNames(const runs::TargetGroup& group) {
  std::string names;
  for (const runs::Target& target : group.targets) {
    names += (names.empty() ? "" : ", ") + runs::targetName(target);
  }
  return names;
}

std::string heading(const runs::TargetGroup& group) {
  return "== " + targetNames(group) + ": " + (group.database.empty() ? "no state" : group.database) + " on " +
         (group.host.empty() ? "the default host" : group.host) + " ==\n";
}

std::string progressLine(std::size_t done, std::size_t all, const runs::TargetGroup& group,
                         const runs::TargetResult& result, runs::Mode mode) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  return "target " + std::to_string(done) + "/" + std::to_string(all) + " " + targetNames(group) + ": " +
         runs::outcomeText(result.outcome, mode) + ", " + std::to_string(result.statements) +
         " statements, " + std::to_string(result.countedFailures) + " counted / " +
         std::to_string(result.logOnlyFailures) + " log only failed, " + seconds + " s\n";
}

}  // namespace

std::string rehearsalClosingLine(long statements, long failures, long unprovableLines) {
  return std::to_string(statements) + (statements == 1 ? " line" : " lines") + " rehearsed, " +
         std::to_string(failures) + " would fail, " + std::to_string(unprovableLines) + " not provable";
}

std::string targetText(const runs::TargetResult& result, const TargetShowing& showing) {
  // A skipped group has only its reason to show, so this leaves before the parts that describe a
  // connect or a run.
  if (result.outcome == runs::TargetOutcome::Skipped) {
    return "skipped: " + result.lastMessage + "\n";
  }
  std::string text;
  if (showing.verbose) {
    text += connectedLines(result.linkDescription, result.clientLibrary);
  }
  text += result.messages;
  if (!result.settingsReason.empty()) {
    text += settingsRefusedLine(result.settingsReason);
  }
  if (showing.verbose && !result.connectReason.empty()) {
    text += connectReasonLine(result.connectReason, showing.secrets);
  }
  if (!result.error.empty()) {
    text += result.error + "\n";
  }
  // Both kinds of failure count as "would fail": 2 counted and 1 log only give 3. A refused
  // rehearsal gets no totals.
  if (showing.mode == runs::Mode::Rehearse && result.outcome != runs::TargetOutcome::Refused) {
    text += rehearsalClosingLine(result.statements, result.countedFailures + result.logOnlyFailures,
                                 showing.unprovableLines) +
            "\n";
  }
  return text;
}

SeveralTargetsResult showSeveralTargets(const std::vector<runs::TargetGroup>& groups,
                                        const engine::EngineSettings& engineSettings,
                                        const SeveralTargetsShowing& settings, std::FILE* out,
                                        std::FILE* progressOut) {
  const runs::Mode mode = settings.run.mode;
  std::string outputError;
  bool progress = settings.progress;
  std::size_t done = 0;
  // Once nobody reads `out` any more, nothing more is written to it.
  const auto show = [&](const std::string& text) {
    // The first failure stays as the reason, and later calls return false without touching the
    // stream.
    if (!outputError.empty()) {
      return false;
    }
    try {
      writeAndFlush(out, text);
      return true;
    } catch (const OutputError& e) {
      outputError = e.what();
      return false;
    }
  };
  const std::vector<runs::TargetResult> results = runs::runSeveralTargets(
      groups, engineSettings, settings.run,
      [&](std::size_t index, const runs::TargetResult& result) -> std::optional<std::string> {
        // The text is built and written in one piece, so a group's heading and messages stay
        // together on the output.
        const bool shown = show(heading(groups[index]) + targetText(result, settings.target));
        if (progress) {
          try {
            // `done` counts finished groups and `index` is the group's place in the list: if the
            // third group ends first, its line says 1/3.
            writeAndFlush(progressOut, progressLine(++done, groups.size(), groups[index], result, mode));
          } catch (const OutputError&) {
            progress = false;  // the progress only goes; the runs and the messages do not depend on it
          }
        }
        // An empty answer lets the runner go on; a text tells it to start no more groups and
        // becomes the reason of those skipped.
        return shown ? std::nullopt : std::optional<std::string>(kStandardOutputFailed);
      });
  std::size_t notStarted = 0;
  std::vector<runs::TargetOutcome> outcomes;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    outcomes.push_back(results[index].outcome);
    if (results[index].outcome == runs::TargetOutcome::Skipped) {
      // Targets are counted here, not groups: a skipped group of three adds 3.
      notStarted += groups[index].targets.size();
      // Once the output has failed this prints nothing, but the loop still has to finish the count
      // and the outcomes.
      show(heading(groups[index]) + targetText(results[index], settings.target));
    }
  }

  SeveralTargetsResult ran;
  ran.targets = targetRecords(groups, results, mode);
  const std::vector<runs::SummaryRow> rows = runs::summaryRows(groups, results, mode);
  show("\n" + runs::summaryTable(rows) + runs::changedLine(changedTargets(ran.targets), ran.targets.size()));
  // show() swallows an output failure, so this point is reached even then, and the summary file
  // becomes the place to read the results.
  runs::writeSummaryFile(settings.summaryFile, rows);
  ran.exitStatus = worstExitStatus(outcomes, mode);
  // The exit status is left as the targets earned it; the caller decides what a failed output does
  // to the command's status.
  if (!outputError.empty()) {
    ran.outputError = outputError + "; the runs in flight went on to their end, " +
                      std::to_string(notStarted) + " of " + std::to_string(rows.size()) +
                      " targets not started; the summary is in " + settings.summaryFile;
  }
  return ran;
}

}  // namespace cli
