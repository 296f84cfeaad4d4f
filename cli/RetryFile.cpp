#include "cli/RetryFile.h"

#include "platform/Blanks.h"

namespace cli {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Why a targets file cannot name the target, empty when it can.
std::string unnameable(const TargetRecord& record) {
  if (record.target.state.index == -1) {
    return "no state of the list is \"" + record.target.uf + "\"";
  }
  const std::string_view server = platform::trimmed(record.target.server);
  if (server.empty()) {
    return "no server address";
  }
  if (server.find_first_of(";\"") != server.npos) {
    return "the server address holds ';' or '\"'";
  }
  if (const std::string found = runs::controlCharacterIn(server); !found.empty()) {
    return "the server address holds a control character (" + found + ")";
  }
  return {};
}

// A text for a comment line: control bytes, line breaks among them, become blanks.
std::string oneLine(std::string text) {
  for (char& c : text) {
    c = platform::isBlankByte(c) ? ' ' : c;
  }
  return text;
}

}  // namespace

std::string retryFileText(const std::vector<TargetRecord>& targets, runs::Mode mode) {
  std::string text =
      std::string("# raduzizokru-cli: the targets that did not succeed; run them again with --targets") +
      kLineEnd;
  for (const TargetRecord& record : targets) {
    if (runs::succeeded(record.result.outcome, mode)) {
      continue;
    }
    // A skipped target's message says why it was not started.
    const bool skipped =
        record.result.outcome == runs::TargetOutcome::Skipped && !record.result.lastMessage.empty();
    text += oneLine("# " + record.name + " (" + record.database + " on " + record.server +
                    "): " + runs::outcomeText(record.result.outcome, mode) +
                    (skipped ? " (" + record.result.lastMessage + ")" : "") + ", exit status " +
                    std::to_string(record.exitStatus)) +
            kLineEnd;
    if (const std::string why = unnameable(record); !why.empty()) {
      text += oneLine("# not listed: " + why) + kLineEnd;
      continue;
    }
    text += "\"" + record.target.state.text + "\";" + std::string(platform::trimmed(record.target.server)) +
            kLineEnd;
  }
  return text;
}

}  // namespace cli
