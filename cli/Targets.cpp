/*
 * Turns the states and servers named by the options or by a targets file into a flat list of
 * targets, then gathers those that share a database and host into groups. targetsOf() appends in a
 * fixed order: the named states, then the whole state list when asked for, then the file's lines.
 * File text passes from readTargetsFile() through parseTargets() to parseLine(), and an unreadable
 * file or malformed line surfaces as a TargetsError. groupByDatabase() takes the finished list and
 * keeps its order.
 */
#include "cli/Targets.h"

#include <algorithm>

#include "engine/ConnectionProfiles.h"
#include "engine/StateTable.h"
#include "platform/Blanks.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace cli {

namespace {

using platform::trimmed;

[[noreturn]] void badLine(const std::string& fileName, long number, const std::string& why) {
  throw TargetsError(fileName + " line " + std::to_string(number) + ": " + why);
}

// One line that is neither blank nor a comment.
Target parseLine(std::string_view line, const std::string& fileName, long number) {
  std::string uf;
  std::string_view rest;
  // The line must be trimmed and not empty, since front() has no meaning on an empty view;
  // parseTargets() checks both. Quotes let a state hold a ';' itself: "A;B"; host gives the state
  // A;B and the server host.
  if (line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == line.npos) {
      badLine(fileName, number, "the state's closing quote is missing");
    }
    uf = std::string(line.substr(1, close - 1));
    rest = trimmed(line.substr(close + 1));
    if (!rest.starts_with(';')) {
      badLine(fileName, number, "a ';' must follow the quoted state");
    }
  } else {
    const std::size_t semicolon = line.find(';');
    if (semicolon == line.npos) {
      badLine(fileName, number, "no ';' between the state and the server");
    }
    uf = std::string(trimmed(line.substr(0, semicolon)));
    rest = line.substr(semicolon);
  }
  // Both branches leave `rest` starting with its ';', so one character is dropped here.
  const std::string_view server = trimmed(rest.substr(1));
  if (server.empty()) {
    badLine(fileName, number, "no server address after the ';'");
  }
  // A;host;x leaves "host;x" here and is refused, rather than taken as one odd address.
  if (server.find_first_of(";\"") != server.npos) {
    badLine(fileName, number, "more than a state and a server");
  }
  StateChoice state = chooseState(uf);
  if (state.index == -1) {
    badLine(fileName, number, "no state of the list is \"" + uf + "\"");
  }
  return {uf, std::move(state), std::string(server)};
}

}  // namespace

std::vector<Target> parseTargets(std::string_view text, const std::string& fileName) {
  std::vector<Target> targets;
  long number = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so that an error gives the line's place in the
    // file.
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a line break ends the loop through the empty view; a final line break
    // adds no extra line.
    text = end == text.npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.front() != '#') {
      targets.push_back(parseLine(line, fileName, number));
    }
  }
  return targets;
}

std::vector<Target> readTargetsFile(const std::string& fileName) {
  std::string text;
  try {
    textio::TextFile file;
    file.bind(fileName);
    file.openForReading();
    while (!file.atEnd()) {
      text += file.readLine();
      text += '\n';
    }
    file.close();
  } catch (const textio::IoError& e) {
    throw TargetsError(fileName + ": " + e.what());
  }
  return parseTargets(text, fileName);
}

std::vector<Target> targetsOf(const Options& options) {
  std::vector<Target> targets;
  for (const std::string& uf : options.ufs) {
    targets.push_back({uf, chooseState(uf), options.server});
  }
  // These are added to the named states and not checked for duplicates; groupByDatabase() brings a
  // repeated database and host together.
  if (options.allStates) {
    // The states, without the empty last entry, which names no state.
    for (const std::string_view entry : engine::kStateEntries) {
      if (!entry.empty()) {
        targets.push_back({std::string(entry), chooseState(std::string(entry)), options.server});
      }
    }
  }
  if (options.targetsFile) {
    for (Target& target : readTargetsFile(*options.targetsFile)) {
      targets.push_back(std::move(target));
    }
  }
  return targets;
}

std::vector<TargetGroup> groupByDatabase(const std::vector<Target>& targets) {
  std::vector<TargetGroup> groups;
  for (const Target& target : targets) {
    const bool picked = target.state.index != -1;
    const std::string database =
        picked ? std::string(engine::kStateDatabasePrefix) + engine::stateCode(target.state.text) : "";
    const std::string host = engine::serverHost(target.server);
    // A target without a picked state matches no group and so gets one of its own, with an empty
    // database name.
    const auto same = std::ranges::find_if(groups, [&](const TargetGroup& group) {
      return picked && group.database == database && group.host == host;
    });
    if (same != groups.end()) {
      same->targets.push_back(target);
    } else {
      groups.push_back({{target}, database, host});
    }
  }
  return groups;
}

}  // namespace cli
