/*
 * Fans the hooks of one run out to two observers, so that both are told of the same events in the
 * same order. Each hook calls the first observer, waits for it to return and then calls the second
 * with the same arguments. The pair keeps nothing but the two references and adds no locking: both
 * observers are called on the thread that called the pair.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PassPlan.h"
#include "engine/RunObserver.h"

namespace runs {

// Hands every hook of a run to two observers, the first one first.
class ObserverPair : public engine::RunObserver {
 public:
  ObserverPair(engine::RunObserver& first, engine::RunObserver& second) : first_(first), second_(second) {}

  // As in every hook here, an exception from the first observer leaves at once, and the second is
  // not told.
  void connectFailed(const std::string& reason) override {
    first_.connectFailed(reason);
    second_.connectFailed(reason);
  }
  void settingsRefused(const std::string& reason) override {
    first_.settingsRefused(reason);
    second_.settingsRefused(reason);
  }
  void connected(const std::string& linkDescription, const std::string& clientLibrary) override {
    first_.connected(linkDescription, clientLibrary);
    second_.connected(linkDescription, clientLibrary);
  }
  void passStarted(const engine::PassPlan& pass) override {
    first_.passStarted(pass);
    second_.passStarted(pass);
  }
  // The views are passed on uncopied, so both observers read the same text, which belongs to the
  // caller.
  void statementFailed(long line, std::string_view statement, std::string_view error) override {
    first_.statementFailed(line, statement, error);
    second_.statementFailed(line, statement, error);
  }
  void passSending(const std::string& how) override {
    first_.passSending(how);
    second_.passSending(how);
  }
  void lineNotSentAhead(long line, const std::string& why) override {
    first_.lineNotSentAhead(line, why);
    second_.lineNotSentAhead(line, why);
  }
  void journalOpened(const std::string& table, std::size_t lines) override {
    first_.journalOpened(table, lines);
    second_.journalOpened(table, lines);
  }
  void statementDone(bool failed) override {
    first_.statementDone(failed);
    second_.statementDone(failed);
  }
  void statementSkipped() override {
    first_.statementSkipped();
    second_.statementSkipped();
  }
  void passFinished() override {
    first_.passFinished();
    second_.passFinished();
  }
  void scriptBytesRead(std::uint64_t read, std::uint64_t total) override {
    first_.scriptBytesRead(read, total);
    second_.scriptBytesRead(read, total);
  }
  void failureCounted() override {
    first_.failureCounted();
    second_.failureCounted();
  }
  void workCommitted() override {
    first_.workCommitted();
    second_.workCommitted();
  }

 private:
  // Held by reference and not owned: both observers must outlive the pair.
  engine::RunObserver& first_;
  engine::RunObserver& second_;
};

}  // namespace runs
