/*
 * Reads targets from text and gathers them into groups that each run once. readTargetsFile() joins
 * a file's lines and hands them to parseTargets(), which numbers them and gives each one that is
 * neither blank nor a comment to parseLine(); the first bad line ends the reading with a
 * TargetsError. groupByDatabase() then merges targets with equal database and host. It names the
 * log folders last, because a name depends on whether all the groups share one server.
 */
#include "runs/Targets.h"

#include <algorithm>

#include "engine/ConnectionProfiles.h"
#include "platform/AsciiCase.h"
#include "platform/Blanks.h"
#include "platform/HexDigits.h"
#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace runs {

namespace {

using platform::trimmed;

[[noreturn]] void badLine(const std::string& fileName, long number, const std::string& why) {
  throw TargetsError(fileName + " line " + std::to_string(number) + ": " + why);
}

// One line that is neither blank nor a comment.
Target parseLine(std::string_view line, const std::string& fileName, long number) {
  std::string uf;
  std::string_view rest;
  // front() needs a line that is not empty; parseTargets() passes only trimmed lines with
  // something in them.
  if (line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == line.npos) {
      badLine(fileName, number, "the state's closing quote is missing");
    }
    // The text between the quotes is taken as it stands, so it may hold a ';' or outer blanks. For
    // "SP - 11";db11 the closing quote is at 8, and the 7 characters from 1 are the state.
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
    // `rest` keeps its ';' here as in the quoted case, so the common code below can drop one
    // character in both.
    rest = line.substr(semicolon);
  }
  const std::string_view server = trimmed(rest.substr(1));
  if (server.empty()) {
    badLine(fileName, number, "no server address after the ';'");
  }
  if (server.find_first_of(";\"") != server.npos) {
    badLine(fileName, number, "more than a state and a server");
  }
  if (const std::string found = controlCharacterIn(server); !found.empty()) {
    badLine(fileName, number, "the server address holds a control character (" + found + ")");
  }
  StateChoice state = chooseState(uf);
  // A target read from a file therefore has an entry picked; index -1 can reach groupByDatabase()
  // only from targets built elsewhere.
  if (state.index == -1) {
    badLine(fileName, number, "no state of the list is \"" + uf + "\"");
  }
  return {uf, std::move(state), std::string(server)};
}

}  // namespace

std::string controlCharacterIn(std::string_view field) {
  const auto found = std::ranges::find_if(field, [](char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass for a control
    // character; unsigned, it is 195.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (found == field.end()) {
    return {};
  }
  const auto byte = static_cast<unsigned char>(*found);
  return "0x" + platform::hexDigits(&byte, 1);
}

std::vector<Target> parseTargets(std::string_view text, const std::string& fileName) {
  std::vector<Target> targets;
  long number = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // line in the file.
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a line feed leaves `end` at npos: substr() above has taken all that was
    // left, and the empty view ends the loop.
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
      // The line feed put back lets parseTargets() split and number the lines as they were read.
      text += '\n';
    }
    file.close();
  } catch (const textio::IoError& e) {
    // Callers need to catch only TargetsError. parseTargets() is called outside the try, as its
    // errors name the file already.
    throw TargetsError(fileName + ": " + e.what());
  }
  return parseTargets(text, fileName);
}

std::string targetName(const Target& target) {
  return target.state.index != -1 ? target.state.text : target.uf;
}

namespace {

// The server address as a part of a folder name on Linux and Windows: letters, digits, '.', '-' and '_'
// stay, anything else becomes '_', and so does a dot at the end, which Windows drops from a name.
std::string folderPart(const std::string& host) {
  if (host.empty()) {
    return "default-host";
  }
  std::string part = host;
  for (char& c : part) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    c = kept ? c : '_';
  }
  // Goes back from the end over the whole run of dots, so "db1.." becomes "db1__"; dots further in
  // stay.
  for (auto last = part.rbegin(); last != part.rend() && *last == '.'; ++last) {
    *last = '_';
  }
  return part;
}

// Every group that names a database gets a folder no other group has: the database while all of them
// are on one server, else the database, '@' and the server. Names that still meet (two addresses made
// the same by folderPart(), or differing in case only, as Windows compares names) get -2, -3, ...
void nameLogFolders(std::vector<TargetGroup>& groups) {
  const auto picked = [](const TargetGroup& group) { return !group.database.empty(); };
  const auto first = std::ranges::find_if(groups, picked);
  // `first` is end() when no group has a database, but then !picked(group) holds for every group
  // and `first->host` is not evaluated.
  const bool oneServer = std::ranges::all_of(
      groups, [&](const TargetGroup& group) { return !picked(group) || group.host == first->host; });
  std::vector<std::string> taken;
  for (TargetGroup& group : groups) {
    if (!picked(group)) {
      continue;
    }
    const std::string name = oneServer ? group.database : group.database + "@" + folderPart(group.host);
    std::string unique = name;
    // Each candidate is compared with all names given so far, including those that already carry a
    // number, so a third group meeting the same name goes past -2 to -3.
    for (int n = 2; std::ranges::any_of(
             taken, [&](const std::string& t) { return platform::equalIgnoringAsciiCase(t, unique); });
         ++n) {
      unique = name + "-" + std::to_string(n);
    }
    taken.push_back(unique);
    group.logFolder = unique + "/";
  }
}

}  // namespace

std::vector<TargetGroup> groupByDatabase(const std::vector<Target>& targets) {
  std::vector<TargetGroup> groups;
  for (const Target& target : targets) {
    // A target without an entry has no database to share, so it is never merged: each one gets a
    // group of its own, without a log folder.
    const bool picked = target.state.index != -1;
    const std::string database =
        picked ? std::string(engine::kStateDatabasePrefix) + engine::stateCode(target.state.text) : "";
    // Targets are matched by the host taken from the address, not by the address as typed. The
    // comparison is exact, so hosts that differ in case stay apart.
    const std::string host = engine::serverHost(target.server);
    const auto same = std::ranges::find_if(groups, [&](const TargetGroup& group) {
      return picked && group.database == database && group.host == host;
    });
    if (same != groups.end()) {
      same->targets.push_back(target);
    } else {
      // The log folder stays empty until nameLogFolders() has seen all the groups.
      groups.push_back({{target}, database, host, {}});
    }
  }
  nameLogFolders(groups);
  return groups;
}

}  // namespace runs
