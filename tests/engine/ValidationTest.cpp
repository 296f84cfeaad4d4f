#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UpdateEngine.h"
#include "tests/engine/OperatorTexts.h"
#include "tests/engine/RecordingFrontEnd.h"

namespace engine {
namespace {

using enginetest::RecordingFrontEnd;
using enginetest::WindowChoice;
using Calls = std::vector<std::string>;

// Refusals that need no server: the window's inputs are incomplete, so nothing is connected.
TEST(Validation, IncompleteInputsRefuseTheRunWithOneMessageAndConnectNothing) {
  const struct {
    const char* what;
    WindowChoice choice;
    std::string message;
  } cases[] = {
      {"nothing chosen", {-1, 25, "SP - 11", "10.0.0.1"}, enginetest::texts::kChooseInstallationType},
      {"no state", {1, -1, "", "10.0.0.1"}, enginetest::texts::kCompleteStateSettings},
      {"text that matches no entry", {1, -1, "XX", "10.0.0.1"}, enginetest::texts::kCompleteStateSettings},
      {"no server address", {1, 25, "SP - 11", ""}, enginetest::texts::kCompleteStateSettings},
      {"neither", {1, -1, "", ""}, enginetest::texts::kCompleteStateSettings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFrontEnd frontEnd;
    frontEnd.choose(c.choice);
    UpdateEngine engine(frontEnd, frontEnd, {"local secret", "state secret", "/nowhere/"});
    engine.setObserver(&frontEnd);

    EXPECT_EQ(engine.Run(), RunOutcome::Refused);
    EXPECT_EQ(frontEnd.serviceCalls(),
              (Calls{"show wait window", "message: " + c.message, "default cursor", "destroy wait window"}));
    EXPECT_TRUE(frontEnd.progress().empty());
    EXPECT_FALSE(engine.ZConnection1.Connected());
    EXPECT_FALSE(engine.ZConnection2.Connected());
    EXPECT_EQ(engine.SchemaPrefix, "");

    frontEnd.forget();
    EXPECT_FALSE(engine.ValidateAndConnect());
    EXPECT_EQ(frontEnd.serviceCalls(), (Calls{"message: " + c.message}));
  }
}

// Settings that cannot be used refuse their connect before any server is asked: the operator sees the
// connect's fixed message, the front end learns why.
TEST(Validation, UnusableSettingsRefuseTheirConnectWithTheFixedMessage) {
  EngineSettings sealedLocal{"", "state secret", "/nowhere/"};
  sealedLocal.LocalPasswordProblem = "LocalPassword cannot be unsealed";
  EngineSettings sealedState{"local secret", "", "/nowhere/"};
  sealedState.StatePasswordProblem = "StatePassword cannot be unsealed";
  EngineSettings unknownMode{"local secret", "state secret", "/nowhere/"};
  unknownMode.StateSslMode = "verify_full";
  EngineSettings sealedStateAndUnknownMode = sealedState;
  sealedStateAndUnknownMode.StateSslMode = "Require";
  const struct {
    const char* what;
    WindowChoice choice;
    EngineSettings settings;
    std::string reason;
  } cases[] = {
      {"local password", {0, -1, "", ""}, sealedLocal, "LocalPassword cannot be unsealed"},
      {"state password", {1, 25, "SP - 11", "10.0.0.1"}, sealedState, "StatePassword cannot be unsealed"},
      {"unknown SSL mode",
       {1, 25, "SP - 11", "10.0.0.1"},
       unknownMode,
       "StateSslMode \"verify_full\" is not an SSL mode: use disable, allow, prefer, require, verify-ca or "
       "verify-full"},
      {"the password first",
       {1, 25, "SP - 11", "10.0.0.1"},
       sealedStateAndUnknownMode,
       "StatePassword cannot be unsealed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFrontEnd frontEnd;
    frontEnd.choose(c.choice);
    UpdateEngine engine(frontEnd, frontEnd, c.settings);
    engine.setObserver(&frontEnd);
    EXPECT_EQ(engine.Run(), RunOutcome::Refused);
    EXPECT_EQ(frontEnd.messages(), (Calls{enginetest::texts::kProductRefused}));
    EXPECT_EQ(frontEnd.progress(), (Calls{"settings refused: " + c.reason}));
    EXPECT_FALSE(engine.ZConnection1.Connected());
  }
}

TEST(Validation, TheStateChoiceIsLookedAtBeforeTheServerAddress) {
  RecordingFrontEnd frontEnd;
  frontEnd.chooseInstallationType(1);
  UpdateEngine engine(frontEnd, frontEnd, {});
  EXPECT_FALSE(engine.ValidateAndConnect());
  EXPECT_EQ(frontEnd.calls(), (Calls{"read installation type", "read state index",
                                     "message: " + enginetest::texts::kCompleteStateSettings}));
}

TEST(Validation, TheProductConnectionReadsCommittedDataAndThePelOneKeepsTheDefault) {
  RecordingFrontEnd frontEnd;
  UpdateEngine engine(frontEnd, frontEnd, {});
  EXPECT_EQ(engine.ZConnection1.TransactIsolationLevel, db::tiReadCommitted);
  EXPECT_EQ(engine.ZConnection2.TransactIsolationLevel, db::tiNone);
  EXPECT_EQ(engine.SchemaPrefix, "");
  EXPECT_EQ(engine.ZConnection1.HostName, "");
}

}  // namespace
}  // namespace engine
