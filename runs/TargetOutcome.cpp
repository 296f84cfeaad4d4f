/*
 * Grades how a target ended and puts it into words. Both text functions read one set of names,
 * outcomeNames(), and differ only in the field they take; of the modes, only a rehearsal changes
 * the wording. succeeded() builds on severity(), so regrading an outcome can also change whether
 * it counts as a success.
 */
#include "runs/TargetOutcome.h"

namespace runs {

namespace {

// An outcome's names: as the summary shows it and as the report writes it.
struct OutcomeNames {
  const char* text;
  const char* word;
};

OutcomeNames outcomeNames(TargetOutcome outcome, bool rehearsal) {
  switch (outcome) {
    case TargetOutcome::Stamped:
      // Both arms name the type because a bare braced list cannot be an operand of ?:.
      return rehearsal ? OutcomeNames{"would stamp", "would-stamp"} : OutcomeNames{"stamped", "stamped"};
    case TargetOutcome::Current:
      return {"current", "current"};
    case TargetOutcome::NotStamped:
      return rehearsal ? OutcomeNames{"would not stamp", "would-not-stamp"}
                       : OutcomeNames{"not stamped", "not-stamped"};
    case TargetOutcome::Refused:
      return {"refused", "refused"};
    case TargetOutcome::Error:
      return rehearsal ? OutcomeNames{"would end with an error", "would-error"}
                       : OutcomeNames{"error", "error"};
    case TargetOutcome::NeedsUpdate:
      return {"needs the update", "needs-update"};
    case TargetOutcome::CannotTell:
      return {"cannot tell", "cannot-tell"};
    case TargetOutcome::Skipped:
      return {"skipped", "skipped"};
  }
  // Reached only by a value outside the enumeration, which is then named as an error.
  return {"error", "error"};
}

}  // namespace

int severity(TargetOutcome outcome) {
  switch (outcome) {
    case TargetOutcome::Stamped:
    case TargetOutcome::Current:
      return 0;
    case TargetOutcome::NotStamped:
    case TargetOutcome::NeedsUpdate:
      return 1;
    case TargetOutcome::Refused:
    case TargetOutcome::Skipped:
      return 2;
    case TargetOutcome::Error:
    case TargetOutcome::CannotTell:
      return 3;
  }
  // A value outside the enumeration gets the gravest grade, so it cannot pass for a success.
  return 3;
}

// NeedsUpdate has severity 1, yet it is the answer a check was asked for: true in a check, false
// in a run.
bool succeeded(TargetOutcome outcome, Mode mode) {
  return outcome != TargetOutcome::Skipped &&
         (severity(outcome) == 0 || (mode == Mode::Check && outcome == TargetOutcome::NeedsUpdate));
}

std::string outcomeText(TargetOutcome outcome, Mode mode) {
  return outcomeNames(outcome, mode == Mode::Rehearse).text;
}

std::string outcomeWord(TargetOutcome outcome, Mode mode) {
  return outcomeNames(outcome, mode == Mode::Rehearse).word;
}

}  // namespace runs
