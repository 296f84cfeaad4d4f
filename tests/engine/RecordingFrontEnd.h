#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/OperatorServices.h"
#include "engine/PassPlan.h"
#include "engine/RunObserver.h"
#include "engine/WindowInputs.h"

namespace enginetest {

// What the operator chose in the window.
struct WindowChoice {
  int installationType = -1;
  int stateIndex = -1;
  std::string stateText;
  std::string serverAddress;
};

// A front end that answers the window's inputs from its fields and writes down every call the engine
// makes on it (input reads, operator services, progress hooks) in one list, in order.
class RecordingFrontEnd : public engine::WindowInputs,
                          public engine::OperatorServices,
                          public engine::RunObserver {
 public:
  enum class Kind { Input, Service, Progress };
  struct Call {
    Kind kind;
    std::string text;
  };

  // Answers to installationType() from now on, one per read; the last one answers every later read.
  void answerInstallationTypes(std::vector<int> answers) {
    installationTypes_ = std::move(answers);
    typeReads_ = 0;
  }
  void chooseInstallationType(int type) { answerInstallationTypes({type}); }

  int stateIndexAnswer = -1;
  std::string stateTextAnswer;
  std::string serverAddressAnswer;

  void choose(const WindowChoice& choice) {
    chooseInstallationType(choice.installationType);
    chooseState(choice.stateIndex, choice.stateText);
    serverAddressAnswer = choice.serverAddress;
  }

  // Chooses a state as the window would: the entry's index and its text.
  void chooseState(int index, std::string text) {
    stateIndexAnswer = index;
    stateTextAnswer = std::move(text);
  }

  engine::InstallationType installationType() const override {
    record(Kind::Input, "read installation type");
    const std::size_t n = std::min(typeReads_++, installationTypes_.size() - 1);
    return static_cast<engine::InstallationType>(installationTypes_[n]);
  }
  int stateIndex() const override {
    record(Kind::Input, "read state index");
    return stateIndexAnswer;
  }
  std::string stateText() const override {
    record(Kind::Input, "read state text");
    return stateTextAnswer;
  }
  std::string serverAddress() const override {
    record(Kind::Input, "read server address");
    return serverAddressAnswer;
  }

  void showMessage(const std::string& text) override { record(Kind::Service, kMessage + text); }
  void setBusyCursor(bool busy) override { record(Kind::Service, busy ? "busy cursor" : "default cursor"); }
  void showWaitWindow() override { record(Kind::Service, "show wait window"); }
  void destroyWaitWindow() override { record(Kind::Service, "destroy wait window"); }
  void closeMainWindow() override { record(Kind::Service, "close main window"); }

  void connectFailed(const std::string& reason) override {
    record(Kind::Progress, "connect failed: " + reason);
  }
  void settingsRefused(const std::string& reason) override {
    record(Kind::Progress, "settings refused: " + reason);
  }
  void passStarted(const engine::PassPlan& pass) override {
    record(Kind::Progress,
           "pass " + std::to_string(pass.number) + " " + pass.scriptFile + " -> " + pass.logFile);
  }
  void statementDone(bool failed) override {
    record(Kind::Progress, failed ? "statement failed" : "statement ok");
  }
  void passFinished() override { record(Kind::Progress, "pass finished"); }
  void statementSkipped() override { record(Kind::Progress, "statement skipped"); }
  void journalOpened(const std::string& table, std::size_t lines) override {
    record(Kind::Progress, "journal " + table + " holds " + std::to_string(lines));
  }
  // Counted apart from the calls, which would otherwise show it beside each "statement ok".
  void workCommitted() override { ++commits; }
  int commits = 0;

  // Every call in order; the texts of the three kinds never look alike.
  std::vector<std::string> calls() const { return select({Kind::Input, Kind::Service, Kind::Progress}); }
  std::vector<std::string> serviceCalls() const { return select({Kind::Service}); }
  std::vector<std::string> progress() const { return select({Kind::Progress}); }
  // The texts of the messages shown, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const std::string& call : serviceCalls()) {
      if (call.rfind(kMessage, 0) == 0) {
        texts.push_back(call.substr(kMessage.size()));
      }
    }
    return texts;
  }
  // The operator services and the progress hooks together, which shows what was said during which pass.
  std::vector<std::string> servicesAndProgress() const { return select({Kind::Service, Kind::Progress}); }
  void forget() {
    calls_.clear();
    commits = 0;
  }

 private:
  static inline const std::string kMessage = "message: ";

  void record(Kind kind, std::string text) const { calls_.push_back({kind, std::move(text)}); }
  std::vector<std::string> select(std::initializer_list<Kind> kinds) const {
    std::vector<std::string> texts;
    for (const Call& call : calls_) {
      for (Kind kind : kinds) {
        if (call.kind == kind) {
          texts.push_back(call.text);
        }
      }
    }
    return texts;
  }

  std::vector<int> installationTypes_{-1};
  mutable std::vector<Call> calls_;
  mutable std::size_t typeReads_ = 0;
};

}  // namespace enginetest
