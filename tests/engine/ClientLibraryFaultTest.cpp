// A client library that cannot be loaded, as a run meets it: a process of its own, because a library
// once loaded stays loaded for the process, so only here is a missing library missing for real.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientLibrary.h"
#include "engine/UpdateEngine.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/engine/TestDatabase.h"
#include "tests/support/TestPasswords.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using Calls = std::vector<std::string>;

bool isLoaded(const std::string& name) {
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) {
    ::dlclose(handle);
  }
  return handle != nullptr;
}

// Puts the real names back however the test ends.
class NamesRestored {
 public:
  explicit NamesRestored(std::vector<std::string>& names) : names_(names), real_(names) {}
  ~NamesRestored() { names_ = real_; }
  NamesRestored(const NamesRestored&) = delete;
  NamesRestored& operator=(const NamesRestored&) = delete;

 private:
  std::vector<std::string>& names_;
  std::vector<std::string> real_;
};

TEST(ClientLibraryFault, AMissingLibraryRefusesTheRunWithTheFixedMessageAndALaterRunLoadsItAgain) {
  enginetest::clearPostgreSqlEnvironment();
  const struct {
    const char* what;
    int installationType;
    std::vector<std::string>& names;
    std::string realName;
  } cases[] = {
      {"Firebird, local", 0, db::firebirdClientNames(), "libfbclient.so.2"},
      {"PostgreSQL, state-level", 1, db::postgreSqlClientNames(), "libpq.so.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(isLoaded(c.realName)) << "loaded before the test: it would not be missing";
    const NamesRestored restored(c.names);
    c.names = {"libraduzizo-missing.so.2", "libraduzizo-missing.so"};
    RecordingFrontEnd frontEnd;
    frontEnd.chooseInstallationType(c.installationType);
    frontEnd.chooseState(25, "SP - 11");
    frontEnd.serverAddressAnswer = "127.0.0.1";
    UpdateEngine engine(
        frontEnd, frontEnd,
        EngineSettings{testsupport::localPassword(), testsupport::statePassword(), "/nowhere/"});
    engine.setObserver(&frontEnd);

    EXPECT_EQ(engine.Run(), RunOutcome::Refused);

    EXPECT_EQ(
        frontEnd.servicesAndProgress(),
        (Calls{"show wait window",
               "connect failed: Cannot load the client library (tried: libraduzizo-missing.so.2: cannot open "
               "shared object file: No such file or directory; libraduzizo-missing.so: cannot open shared "
               "object file: No such file or directory)",
               "message: Erro ao conectar com o banco de dados", "default cursor", "destroy wait window"}));
    EXPECT_FALSE(engine.ZConnection1.Connected());
    EXPECT_FALSE(isLoaded(c.realName));

    // The library is back: the next connect loads it.
    c.names = {"libraduzizo-missing.so.2", c.realName};
    EXPECT_TRUE(engine.ValidateAndConnect());
    EXPECT_TRUE(engine.ZConnection1.Connected());
    EXPECT_TRUE(isLoaded(c.realName));
  }
}

}  // namespace
}  // namespace engine
