// The machine lock: one holder at a time across threads and processes, free again once released, and
// dropped by the system with a holder that is killed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/MachineLock.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

// A name of this test process's own, so that no run of the tool on this machine meets it.
std::string testLockName(const std::string& what) {
#ifdef _WIN32
  return "machine-lock-test-" + what;
#else
  return "machine-lock-test-" + what + "-" + std::to_string(::getpid());
#endif
}

// The lock's file goes with the test (Linux; a Windows mutex goes with its last handle).
struct LockFileRemoved {
  std::string name;
  ~LockFileRemoved() {
#ifndef _WIN32
    ::unlink(MachineLock::location(name).c_str());
#endif
  }
};

// Asked from a thread of its own: a Windows mutex is taken again by the thread that owns it.
bool freeForAnotherThread(const std::string& name) {
  bool taken = false;
  std::thread([&] { taken = MachineLock::tryTake(name).has_value(); }).join();
  return taken;
}

TEST(MachineLock, HasOneHolderAtATimeAndIsFreeOnceReleased) {
  const std::string name = testLockName("one-holder");
  const LockFileRemoved removed{name};
  {
    std::optional<MachineLock> held = MachineLock::tryTake(name);
    ASSERT_TRUE(held);
    EXPECT_FALSE(freeForAnotherThread(name));
    std::optional<MachineLock> moved = std::move(held);
    held.reset();
    EXPECT_FALSE(freeForAnotherThread(name)) << "a moved lock stays held";
  }
  EXPECT_TRUE(freeForAnotherThread(name));
  std::thread([&] { EXPECT_FALSE(MachineLock::heldElsewhere(name)); }).join();
}

TEST(MachineLock, NamesKeepOnlyPlainBytes) {
  EXPECT_EQ(machineLockName("KRUWEB_PADRAO.DAT"), "KRUWEB_PADRAO.DAT");
  EXPECT_EQ(machineLockName("a/b\\c:d e\xC3\xA9-1"), "a_b_c_d_e__-1");
  EXPECT_EQ(MachineLock::location("x/y"), MachineLock::location("x_y"));
}

#ifndef _WIN32
TEST(MachineLock, IsDroppedWithAHolderThatIsKilled) {
  const std::string name = testLockName("killed");
  const LockFileRemoved removed{name};
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::optional<MachineLock> held = MachineLock::tryTake(name);
    const char taken = held ? 'y' : 'n';
    (void)!::write(ready[1], &taken, 1);
    for (;;) {
      ::pause();
    }
  }
  ::close(ready[1]);
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(taken, 'y');
  EXPECT_TRUE(MachineLock::heldElsewhere(name));

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(MachineLock::tryTake(name).has_value());
}
#endif

}  // namespace
}  // namespace platform
