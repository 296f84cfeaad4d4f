#pragma once

#include <string>

namespace engine {

// Progress of an update run for front ends that report it (the terminal front end). Every hook does
// nothing by default; the window does not use them.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A connect failed; the operator only sees the fixed message, this is the driver's own reason.
  virtual void connectFailed(const std::string& /*reason*/) {}
  // A connect was refused before the server was asked, as its settings cannot be used; the operator
  // sees the fixed message, this says which setting and why.
  virtual void settingsRefused(const std::string& /*reason*/) {}
  // A connect succeeded; the driver's description of how the link is protected, empty when it has none.
  virtual void connected(const std::string& /*linkDescription*/) {}
  // A pass starts: its number (1..3), the script's full name and the log's name.
  virtual void passStarted(int /*pass*/, const std::string& /*scriptFile*/, const std::string& /*logFile*/) {}
  // One statement of the current pass was executed.
  virtual void statementDone(bool /*failed*/) {}
  virtual void passFinished() {}
};

}  // namespace engine
