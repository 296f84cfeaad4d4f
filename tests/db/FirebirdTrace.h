#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fbtest {

// A trace session on the test server (fbtracemgr) that records the text of every statement the server
// prepares whose text holds a marker: what the server received, byte for byte. The password reaches
// fbtracemgr through its environment, never its command line.
class FirebirdTrace {
 public:
  // Starts the session and waits until the server confirms it.
  explicit FirebirdTrace(const std::string& marker);
  // Stops the session.
  ~FirebirdTrace();
  FirebirdTrace(const FirebirdTrace&) = delete;
  FirebirdTrace& operator=(const FirebirdTrace&) = delete;

  // Waits until a prepared statement holding `last` has been recorded, then returns the texts of all
  // statements prepared so far, in order. Throws std::runtime_error when it does not come.
  std::vector<std::string> preparedUntil(const std::string& last) const;

 private:
  std::string output() const;

  std::string configPath_;
  std::string outputPath_;
  pid_t process_ = -1;
};

}  // namespace fbtest
