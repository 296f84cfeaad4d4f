#pragma once

#include <string>

#include "tests/engine/TestDatabase.h"

namespace wintest {

// A script line for the local product database that keeps the Firebird server busy until the test lets
// it go: it spins until a sequence of its own is past 0 (every transaction sees a sequence's value at
// once), two minutes at most. Each call is an attachment of its own, so any thread may make it.
class HeldStatement {
 public:
  HeldStatement() : name_(enginetest::uniqueName("HELD_STATEMENT")) {
    product().exec("recreate sequence " + name_);
  }
  ~HeldStatement() { product().tryExec("drop sequence " + name_); }
  HeldStatement(const HeldStatement&) = delete;
  HeldStatement& operator=(const HeldStatement&) = delete;

  std::string line() const {
    return "execute block as declare t timestamp; begin t = dateadd(120 second to current_timestamp); "
           "while (gen_id(" +
           name_ + ", 0) = 0 and cast('now' as timestamp) < t) do begin end end";
  }
  // Whether the server runs the line now, as its monitoring tables show it; an attachment's view of them
  // stays as it was until its transaction ends, hence one of its own.
  bool running() const {
    return product().count(
               "select 1 from mon$statements where mon$state = 1 and mon$attachment_id <> "
               "current_connection and mon$sql_text containing '" +
               name_ + "'") > 0;
  }
  void release() const { product().count("select gen_id(" + name_ + ", 1) from rdb$database"); }

 private:
  static enginetest::TestDatabase product() {
    return {enginetest::TestDatabase::Server::Firebird, enginetest::kProductAttachName};
  }

  const std::string name_;
};

}  // namespace wintest
