// Writes a retry file for targets made from the input and reads it back as --targets reads a file: the
// targets that did not succeed come back exactly, in order, each on the server it was tried on; a target
// that a targets file cannot name stays a comment saying why, and only such a target. Every line ends in
// CR LF and holds no other line break. Aborts on any fault.
//
// Input: one byte choosing the mode, then for each target one byte choosing its outcome, one byte
// choosing its state (an entry of the list, or a --uf of that many input bytes), one byte giving the
// server's length and the server.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/RetryFile.h"
#include "engine/StateTable.h"
#include "platform/Blanks.h"
#include "runs/StateChoice.h"
#include "runs/Targets.h"
#include "textio/WholeFile.h"

namespace {

constexpr runs::Mode kModes[] = {runs::Mode::Run, runs::Mode::Check, runs::Mode::Rehearse};
constexpr runs::TargetOutcome kOutcomes[] = {
    runs::TargetOutcome::Stamped,    runs::TargetOutcome::Current, runs::TargetOutcome::NotStamped,
    runs::TargetOutcome::Refused,    runs::TargetOutcome::Error,   runs::TargetOutcome::NeedsUpdate,
    runs::TargetOutcome::CannotTell, runs::TargetOutcome::Skipped};

[[noreturn]] void fault(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "RetryFileRoundTripFuzz: %s\n--- retry file ---\n%s\n", what.c_str(), text.c_str());
  std::abort();
}

// What a targets file cannot carry as a server address: nothing, or a byte of its syntax or of a line end.
bool unnameableServer(std::string_view server) {
  if (server.empty()) {
    return true;
  }
  for (const char c : server) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ';' || c == '"' || byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

struct Input {
  std::string_view bytes;
  // 0 once the input is used up.
  unsigned char next() {
    if (bytes.empty()) {
      return 0;
    }
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    return byte;
  }
  std::string take(std::size_t length) {
    const std::string text(bytes.substr(0, length));
    bytes.remove_prefix(text.size());
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  Input input{{reinterpret_cast<const char*>(data), size}};
  const runs::Mode mode = kModes[input.next() % std::size(kModes)];
  std::vector<cli::TargetRecord> records;
  while (input.bytes.size() >= 3) {
    cli::TargetRecord record;
    record.result.outcome = kOutcomes[input.next() % std::size(kOutcomes)];
    const unsigned char state = input.next();
    const std::string uf = state < engine::kStateEntries.size()
                               ? std::string(engine::kStateEntries[state])
                               : input.take(state - engine::kStateEntries.size());
    const std::string server = input.take(input.next());
    record.target = {uf, runs::chooseState(uf), server};
    record.name = runs::targetName(record.target);
    record.database = "pop";
    record.server = server;
    record.exitStatus = cli::exitStatus(record.result.outcome, mode);
    record.result.lastMessage = uf;
    records.push_back(std::move(record));
  }

  const std::string text = cli::retryFileText(records, mode);
  for (std::size_t at = text.find_first_of("\r\n\x1A"); at != text.npos;
       at = text.find_first_of("\r\n\x1A", at + 2)) {
    if (text.compare(at, 2, "\r\n") != 0) {
      fault("a line break or a Ctrl-Z inside a line", text);
    }
  }
  if (!text.ends_with("\r\n")) {
    fault("the last line has no CR LF", text);
  }

  // The file of this process, gone when it ends.
  static const struct ScratchFile {
    std::string name =
        (std::filesystem::temp_directory_path() / ("retry-fuzz-" + std::to_string(::getpid()) + ".txt"))
            .string();
    ~ScratchFile() { std::remove(name.c_str()); }
  } scratch;
  const std::string& file = scratch.name;
  textio::writeWholeFile(file, text);
  std::vector<runs::Target> reread;
  try {
    reread = runs::readTargetsFile(file);
  } catch (const runs::TargetsError& e) {
    fault(std::string("the file does not read back: ") + e.what(), text);
  }

  // The retry file's lines after its first: per target that did not succeed, its comment and then its
  // line or why it has none.
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  std::size_t line = 1;
  std::size_t next = 0;
  for (const cli::TargetRecord& record : records) {
    if (runs::succeeded(record.result.outcome, mode)) {
      continue;
    }
    if (line + 1 >= lines.size() || !lines[line].starts_with("# ")) {
      fault("no comment line for " + record.name, text);
    }
    const std::string_view server = platform::trimmed(record.target.server);
    const bool nameable = record.target.state.index != -1 && !unnameableServer(server);
    if (lines[line + 1].starts_with("# not listed: ")) {
      if (nameable) {
        fault("a target a targets file can name is left a comment: " + record.name, text);
      }
    } else {
      if (next >= reread.size()) {
        fault("the line of " + record.name + " reads as no target", text);
      }
      const runs::Target& back = reread[next++];
      if (!nameable || back.state.index != record.target.state.index || back.server != server) {
        fault("the line of " + record.name + " on \"" + std::string(server) + "\" reads back as " +
                  back.state.text + " on \"" + back.server + "\"",
              text);
      }
    }
    line += 2;
  }
  if (line != lines.size() || next != reread.size()) {
    fault("lines or targets beyond those that did not succeed", text);
  }
  return 0;
}
