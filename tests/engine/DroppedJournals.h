#pragma once

#include <string>

#include "tests/engine/TestDatabase.h"

namespace enginetest {

// The journal tables a run with the journal on creates, gone when a test starts and again when it ends, so
// that no test sees what another recorded. Every other connection to them (the engine's too) must be gone
// by its destruction, or Firebird finds the tables in use.
class DroppedJournals {
 public:
  DroppedJournals() { dropAll(); }
  ~DroppedJournals() { dropAll(); }
  DroppedJournals(const DroppedJournals&) = delete;
  DroppedJournals& operator=(const DroppedJournals&) = delete;

  static void dropAll() noexcept {
    dropLocal();
    dropState();
  }
  // A server that cannot be reached fails the test itself.
  static void dropLocal() noexcept {
    try {
      for (const std::string& attachName : {kProductAttachName, kPelAttachName}) {
        TestDatabase(TestDatabase::Server::Firebird, attachName).tryExec("drop table RADUZIZOKRU_JOURNAL");
      }
    } catch (...) {
    }
  }
  static void dropState() noexcept {
    try {
      for (const char* state : {"pop11", "pop84"}) {
        TestDatabase database(TestDatabase::Server::PostgreSql, state);
        database.tryExec("drop view if exists dbkru.raduzizokru_journal");
        database.tryExec("drop table if exists dbkru.raduzizokru_journal");
      }
    } catch (...) {
    }
  }
};

}  // namespace enginetest
