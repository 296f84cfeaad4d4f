// raduzizokru-cli against the real server across a slow link: the delay link holds every byte a few
// milliseconds each way between 127.0.0.2:5432, where the program connects, and the server on
// 127.0.0.1:5432. It runs on a thread of this process, so that the same cases run on Linux and, cross-
// built, under Wine, where the program reaches it through Wine's sockets on this machine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/delay_link.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/StateRunComparison.h"

namespace {

// Short enough for a quick test, long enough that the answers of many lines are on their way at once.
constexpr int kDelayMs = 2;
const std::vector<std::string> kThroughTheLink{"--estadual", "--uf", "sp", "--server", "127.0.0.2"};

// The delay link, served on a thread of its own from construction to destruction.
class DelayedLink {
 public:
  explicit DelayedLink(int delayMs) : link_(delay_link_open("127.0.0.2", 5432, "127.0.0.1", 5432, delayMs)) {
    if (!link_) {
      throw std::runtime_error("the delay link cannot listen on 127.0.0.2:5432 (see stderr)");
    }
    server_ = std::thread([this] { served_ = delay_link_serve(link_.get()); });
  }
  DelayedLink(const DelayedLink&) = delete;
  DelayedLink& operator=(const DelayedLink&) = delete;
  ~DelayedLink() {
    delay_link_stop(link_.get());
    server_.join();
  }

  int connections() const { return delay_link_connections(link_.get()); }
  // Whether the link stopped serving on a failure of its own (written on stderr).
  bool failed() const { return served_ != 0; }

 private:
  struct Closer {
    void operator()(delay_link* link) const noexcept { delay_link_close(link); }
  };
  std::unique_ptr<delay_link, Closer> link_;
  std::thread server_;
  std::atomic<int> served_ = 0;
};

class CliDelayedLink : public clitest::StateRunComparison {
 protected:
  CliDelayedLink() : StateRunComparison("cli_delayed_link_", "cli_delayed_t") {}

  // A run through the link from a fresh table, version 3.3 and no journal.
  Outcome runThrough(const DelayedLink& link, const std::string& pipeline, const std::string& journal) {
    resetPop11();
    environment_["KRU_PIPELINE"] = pipeline;
    environment_["KRU_JOURNAL"] = journal;
    const int before = link.connections();
    const clitest::ProcessResult r = run(kThroughTheLink);
    EXPECT_GT(link.connections(), before) << "the run did not go through the delay link";
    EXPECT_FALSE(link.failed());
    return outcomeOf(r);
  }
};

// More lines than may be in flight at once, failures among them in both passes: sent ahead across the
// delay or one at a time, every line meets the same fate, with the same records in the same order.
TEST_F(CliDelayedLink, LinesSentAheadAcrossADelayEndAsLinesSentOneAtATime) {
  script("insert_KRU_p.sql", insertLines(1, 600, true) + "insert into dbkru.cli_delayed_t values (\n" +
                                 "insert into dbkru.cli_delayed_t (id, v) values (1000, 'after')\n");
  script("insert_option_KRU_p.sql", insertLines(2001, 30, true) + insertLines(1, 3, false));
  DelayedLink link(kDelayMs);
  for (const std::string journal : {"off", "on"}) {
    const std::string label = "journal " + journal;
    const Outcome ahead = runThrough(link, "on", journal);
    const Outcome alone = runThrough(link, "off", journal);
    // The counted failures keep the version from being stamped.
    EXPECT_EQ(ahead.status, 1) << label << ahead.out << ahead.err;
    expectSameOutcome(ahead, alone, label);
    // 480 of the 600, the line after the one that does not parse, 24 of the option pass's 30; its last
    // three lines repeat rows that are there.
    EXPECT_EQ(ahead.rows.size(), 480u + 1 + 24) << label;
    EXPECT_EQ(ahead.version, std::vector<std::string>{"3300|3.3"}) << label;
    EXPECT_NE(ahead.log.find("insert into dbkru.cli_delayed_t (id, v) values (599, 'row 600') - SQL Error: "),
              std::string::npos)
        << label << ahead.log;
    EXPECT_NE(ahead.log.find("insert into dbkru.cli_delayed_t values ( - SQL Error: "), std::string::npos)
        << label << ahead.log;
  }
}

}  // namespace
