#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runs/StateChoice.h"

namespace runs {

// The first control character (bytes 0x00 to 0x1F and 0x7F) of a target's state or server as "0x0A";
// empty when it holds none. No such field can be written into a targets file as it is.
std::string controlCharacterIn(std::string_view field);

// One state-level database to run on, as the operator named it.
struct Target {
  std::string uf;      // as given: "sp", "SP - 11"; the entry's text for --all-states
  StateChoice state;   // the entry it picks (index -1 when none)
  std::string server;  // the server address, as given
};

// The name a target is reported and shown under: the state's entry it picks, else the UF as given.
std::string targetName(const Target& target);

// A targets file that cannot be read, holds a bad line or no target; the text names the file and the
// line.
class TargetsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of a targets file: "UF;server", the UF as --uf takes it, in double quotes when it holds
// blanks ("SP - 11";db11.example); blanks around either part do not count. Blank lines and lines whose
// first character is '#' are skipped. A server address holding a control character is a bad line. The first
// bad line throws TargetsError with its number.
std::vector<Target> parseTargets(std::string_view text, const std::string& fileName);
// The same for a file, read with the scripts' line rules. Throws TargetsError.
std::vector<Target> readTargetsFile(const std::string& fileName);

// Targets that name one database by the same server address run once, reported under each of them.
struct TargetGroup {
  std::vector<Target> targets;
  std::string database;   // "pop" and the state's code; empty when no entry was picked
  std::string host;       // the server address as the connection's host
  std::string logFolder;  // with a trailing '/', shared with no other group; empty without a database
};
// The groups in the order their first targets come, each with its log folder: the database's name while
// every group is on one server ("pop11/"), else the database and the server ("pop11@10.0.0.5/"), the
// server's characters other than letters, digits, '.', '-' and '_' written as '_'; a name another group
// has already (also differing only in case) gets "-2", "-3", ... ("pop11@db_1-2/").
std::vector<TargetGroup> groupByDatabase(const std::vector<Target>& targets);

}  // namespace runs
