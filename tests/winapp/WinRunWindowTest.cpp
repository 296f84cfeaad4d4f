// Runs of the window in this process against the real servers, through the cross-built client DLLs:
// the window's thread goes on taking its messages while a statement keeps the server busy, and a
// state-level run that sends its lines ahead shows its counted failures in line order.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdateEngine.h"
#include "tests/engine/DroppedJournals.h"
#include "tests/engine/KeptVersionTable.h"
#include "tests/engine/LocalDatabases.h"
#include "tests/support/ClientLibraries.h"
#include "tests/support/TestPasswords.h"
#include "tests/winapp/HeldStatement.h"
#include "tests/winapp/WinTestSupport.h"
#include "winapp/BusyCursor.h"
#include "winapp/TFrmRaduzizoKRU.h"

namespace {

namespace fs = std::filesystem;

// A line that fails at prepare.
const std::string kBadLine = "insert into WINRUN_NOSUCH (ID) values (9)";

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of scripts and a current folder for the logs, each of this test alone; the current folder is
// given back at the end.
class RunWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::loadClientLibraries(); }

  void SetUp() override {
    root_ = fs::temp_directory_path() / ("winrun_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "scripts");
    fs::create_directories(root_ / "work");
    previous_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    held_.release();  // a test that ended early leaves no run waiting in it
    form_.reset();    // the engine's connections go before the tables
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  void writeScripts(const std::string& product, const std::string& options, const std::string& pel) {
    std::ofstream(root_ / "scripts" / "insert_KRU.sql", std::ios::binary) << product;
    std::ofstream(root_ / "scripts" / "insert_option_KRU.sql", std::ios::binary) << options;
    std::ofstream(root_ / "scripts" / "insert_PEL.sql", std::ios::binary) << pel;
  }
  std::string log(const char* name) const { return readFile(root_ / "work" / name); }
  bool logClosed(const char* name) const {
    // Created for writing, a log is shared for reading only: no other handle lets this open it alone.
    const HANDLE file = CreateFileW((root_ / "work" / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return false;
    }
    CloseHandle(file);
    return true;
  }

  // Shows the window, chooses "Local" and clicks "Raduzizo" with real input.
  void startLocalRun(bool journal = false) {
    engine::EngineSettings settings{testsupport::localPassword(), "", utf8(root_ / "scripts") + "\\"};
    settings.Journal = journal;
    form_ = std::make_unique<winapp::TFrmRaduzizoKRU>(settings);
    form_->show(SW_SHOWNORMAL);
    SetForegroundWindow(form_->handle());
    wintest::pumpMessages(form_->handle());
    wintest::clickControl(form_->handle(), form_->control(L"RadioGroup1Local"));
    ASSERT_EQ(form_->installationType(), engine::InstallationType::Local);
    wintest::clickControl(form_->handle(), form_->control(L"Button1"));
    // A run that fails at once may be over already.
    ASSERT_EQ(form_->runsStarted(), 1u);
  }
  // Shows the window, chooses "Estadual", "SP - 11" and the server 127.0.0.1 and clicks "Raduzizo".
  void startStateRun() {
    const engine::EngineSettings settings{testsupport::localPassword(), testsupport::statePassword(),
                                          utf8(root_ / "scripts") + "\\"};
    form_ = std::make_unique<winapp::TFrmRaduzizoKRU>(settings);
    form_->show(SW_SHOWNORMAL);
    SetForegroundWindow(form_->handle());
    wintest::pumpMessages(form_->handle());
    wintest::clickControl(form_->handle(), form_->control(L"RadioGroup1Estadual"));
    SendMessageW(form_->control(L"ComboUF"), CB_SETCURSEL, 25, 0);
    SetWindowTextW(form_->control(L"EdtServidor"), L"127.0.0.1");
    wintest::pumpMessages(form_->handle());
    ASSERT_EQ(form_->stateIndex(), 25);
    wintest::clickControl(form_->handle(), form_->control(L"Button1"));
    // A run that fails at once may be over already.
    ASSERT_EQ(form_->runsStarted(), 1u);
  }
  HWND form() const { return form_->handle(); }
  bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds = 30000) {
    return wintest::pumpUntil(form(), done, milliseconds);
  }

  enginetest::LocalDatabases local_;
  enginetest::DroppedJournals journals_;
  const wintest::HeldStatement held_;  // the line that keeps the server busy until the test lets it go
  fs::path root_;
  fs::path previous_;
  std::unique_ptr<winapp::TFrmRaduzizoKRU> form_;
};

TEST_F(RunWindow, WhileAStatementRunsTheWindowTakesMessagesButNoInputAndNoCloseAndEndsTheRunAsBefore) {
  const std::string product = kBadLine + "\r\n" + held_.line() + "\r\n" + local_.item(1) + "\r\n";
  writeScripts(product, local_.item(2) + "\r\n", local_.pelItem(1));
  wintest::DialogWatcher watcher;
  startLocalRun();

  // The counted failure's box comes and goes; then the busy line runs.
  ASSERT_TRUE(
      pumpUntil([&] { return watcher.seen().size() == 1 && wintest::threadWindows(L"#32770").empty(); }));
  ASSERT_TRUE(pumpUntil([&] { return form_->taskbar().done() == kBadLine.size() + 2; }));
  ASSERT_TRUE(pumpUntil([&] { return held_.running(); }));
  const HWND button1 = form_->control(L"Button1");
  PostMessageW(button1, BM_CLICK, 0, 0);
  PostMessageW(form(), WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(form(), WM_CLOSE, 0, 0);
  // Alt+F4 where the wait window has the focus.
  ASSERT_NE(form_->services().waitWindow(), nullptr);
  const HWND waitWindow = form_->services().waitWindow()->handle();
  PostMessageW(waitWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  wintest::pumpMessages(form());

  EXPECT_TRUE(form_->running());
  EXPECT_TRUE(IsWindow(form()));
  // A box that closes may give its owner input back, as Windows' own boxes do; the window keeps none
  // until the run is over.
  EXPECT_FALSE(IsWindowEnabled(form()));
  EnableWindow(form(), TRUE);
  EXPECT_FALSE(IsWindowEnabled(form()));
  EXPECT_TRUE(winapp::busyCursorShown());
  EXPECT_TRUE(IsWindow(waitWindow));
  EXPECT_TRUE(form_->taskbar().error());
  EXPECT_EQ(form_->taskbar().total(), product.size() + local_.item(2).size() + 2 + local_.pelItem(1).size());
  EXPECT_TRUE(held_.running()) << "the checks ran after the statement";
  held_.release();

  // The run ends as before: its messages, the cursor, the wait window and the window closed at the end.
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
  EXPECT_FALSE(form_->running());
  const std::vector<std::wstring> texts = watcher.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind(L"Ocorreu um erro ao incluir registro: ", 0), 0u) << texts[0].size();
  EXPECT_EQ(texts[1], L"Nao foi possivel raduzizor a versao corretamente!!!");
  EXPECT_FALSE(winapp::busyCursorShown());
  EXPECT_EQ(form_->services().waitWindow(), nullptr);
  EXPECT_FALSE(form_->taskbar().showing());
  // One run only: every line once.
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 2);
  EXPECT_EQ(local_.pel.count("select * from " + local_.pelItems), 1);
  EXPECT_EQ(local_.stampedRows(), 0);
}

// A counted failure's record is in its log while its box is up: a program ended then (killed, a
// session's end) has not lost it.
TEST_F(RunWindow, ACountedFailuresRecordIsInItsLogWhileItsBoxIsUp) {
  writeScripts(kBadLine + "\r\n" + local_.item(1) + "\r\n", local_.item(2) + "\r\n", local_.pelItem(1));
  std::vector<std::string> logsWhileUp;
  wintest::DialogWatcher watcher(wintest::Closing::Click,
                                 [&](HWND) { logsWhileUp.push_back(log("log.txt")); });
  startLocalRun();

  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
  ASSERT_EQ(watcher.texts().size(), 2u);
  EXPECT_EQ(watcher.texts()[0].rfind(L"Ocorreu um erro ao incluir registro: ", 0), 0u);
  ASSERT_EQ(logsWhileUp.size(), 2u);
  EXPECT_EQ(logsWhileUp[0].rfind(kBadLine + " - ", 0), 0u) << logsWhileUp[0];
  EXPECT_EQ(logsWhileUp[0], log("log.txt"));
}

// A state-level run sends its lines ahead of their answers: each counted failure's box still comes for
// its own line, in line order, with its record in the log while it is up, and the lines after it have
// been sent already.
TEST_F(RunWindow, StateLevelCountedFailuresComeInLineOrderWhileLinesGoAhead) {
  const enginetest::KeptVersionTable kept(enginetest::TestDatabase::Server::PostgreSql, "pop11",
                                          "dbkru.tb_versao");
  enginetest::TestDatabase state(enginetest::TestDatabase::Server::PostgreSql, "pop11");
  state.exec("drop table if exists dbkru.tb_versao");
  state.exec("create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10))");
  state.exec("insert into dbkru.tb_versao (nu_versao, nu_versao_banco) values (3300, '3.3')");
  state.exec("drop table if exists dbkru.winrun_ahead");
  state.exec("create table dbkru.winrun_ahead (id integer primary key)");
  // Lines 20, 40 and 60 repeat the id before them.
  std::string product;
  for (int line = 1; line <= 60; ++line) {
    product += "insert into dbkru.winrun_ahead (id) values (" +
               std::to_string(line % 20 == 0 ? line - 1 : line) + ")\r\n";
  }
  std::ofstream(root_ / "scripts" / "insert_KRU_p.sql", std::ios::binary) << product;
  std::ofstream(root_ / "scripts" / "insert_option_KRU_p.sql", std::ios::binary) << "";
  std::vector<std::string> logsWhileUp;
  wintest::DialogWatcher watcher(wintest::Closing::Click,
                                 [&](HWND) { logsWhileUp.push_back(log("log.txt")); });
  startStateRun();

  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
  const std::vector<std::wstring> texts = watcher.texts();
  ASSERT_EQ(texts.size(), 4u);
  ASSERT_EQ(logsWhileUp.size(), 4u);
  const int repeated[] = {19, 39, 59};
  for (std::size_t box = 0; box < 3; ++box) {
    const std::string id = std::to_string(repeated[box]);
    EXPECT_EQ(texts[box].rfind(L"Ocorreu um erro ao incluir registro: ", 0), 0u);
    EXPECT_NE(texts[box].find(L"Key (id)=(" + std::wstring(id.begin(), id.end()) + L")"), std::wstring::npos);
    const std::string record = "insert into dbkru.winrun_ahead (id) values (" + id + ") - SQL Error: ";
    EXPECT_NE(logsWhileUp[box].find(record), std::string::npos) << logsWhileUp[box];
    if (box < 2) {
      EXPECT_EQ(logsWhileUp[box].find("values (" + std::to_string(repeated[box + 1]) + ") - "),
                std::string::npos)
          << logsWhileUp[box];
    }
  }
  EXPECT_EQ(texts[3], L"Nao foi possivel raduzizor a versao corretamente!!!");
  EXPECT_EQ(state.count("select * from dbkru.winrun_ahead"), 57);
  EXPECT_EQ(state.count("select * from dbkru.tb_versao where nu_versao = 3400"), 0);
  state.exec("drop table dbkru.winrun_ahead");
}

TEST_F(RunWindow, ALogoffIsHeldOffDuringARunAndASessionThatEndsAnywayLeavesTheLogsClosedAndComplete) {
  // The option pass only logs its failures: no box is open when the session ends.
  const std::string options =
      kBadLine + "\r\n" + kBadLine + "\r\n" + held_.line() + "\r\n" + local_.item(2) + "\r\n";
  writeScripts(local_.item(1) + "\r\n", options, local_.pelItem(1));
  const std::size_t beforeBusyLine = local_.item(1).size() + 2 + 2 * (kBadLine.size() + 2);
  wintest::DialogWatcher watcher;
  startLocalRun();
  ASSERT_TRUE(pumpUntil([&] { return form_->taskbar().done() == beforeBusyLine; }));
  ASSERT_TRUE(pumpUntil([&] { return held_.running(); }));

  EXPECT_EQ(SendMessageW(form(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
  EXPECT_TRUE(form_->running());
  // The session ends all the same: the run stops after the statement in flight, before any later line.
  // The statement ends once the run has been asked to stop, while the window waits for the run's end.
  std::atomic<bool> sent = false;
  std::thread releaser([&] {
    while (!form_->stopRequested() && !sent) {
      std::this_thread::yield();
    }
    held_.release();
  });
  SendMessageW(form(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  sent = true;
  releaser.join();
  EXPECT_TRUE(form_->stopRequested());

  EXPECT_FALSE(form_->running());
  EXPECT_TRUE(logClosed("log.txt"));
  EXPECT_TRUE(logClosed("logO.txt"));
  const std::string records = log("logO.txt");
  const std::string record = records.substr(0, records.size() / 2);
  EXPECT_EQ(records, record + record);
  EXPECT_EQ(record.rfind(kBadLine + " - ", 0), 0u) << records;
  EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
  EXPECT_EQ(log("log.txt"), "");
  EXPECT_FALSE(fs::exists(root_ / "work" / "logPEL.txt"));
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 1);
  EXPECT_EQ(local_.pel.count("select * from " + local_.pelItems), 0);
  EXPECT_EQ(local_.stampedRows(), 0);
  // Nobody is there to read a box.
  EXPECT_TRUE(watcher.seen().empty());
  EXPECT_EQ(SendMessageW(form(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

TEST_F(RunWindow, AnErrorThatEndsTheRunIsShownInTheErrorBoxAndTheWindowThenTakesInputAgain) {
  // No option script: the run ends after pass 1 with the file error.
  std::ofstream(root_ / "scripts" / "insert_KRU.sql", std::ios::binary) << local_.item(1) << "\r\n";
  wintest::DialogWatcher watcher;
  startLocalRun();

  ASSERT_TRUE(pumpUntil([&] { return !form_->running(); }));
  wintest::pumpMessages(form());
  ASSERT_EQ(watcher.seen().size(), 1u);
  EXPECT_EQ(watcher.seen()[0].text, L"File not found.");
  EXPECT_TRUE(watcher.seen()[0].stopIcon);
  // Shown while the window still took no input.
  EXPECT_EQ(watcher.seen()[0].enabledOtherWindows, std::vector<HWND>{});
  EXPECT_TRUE(IsWindow(form()));
  EXPECT_TRUE(IsWindowEnabled(form()));
  EXPECT_FALSE(winapp::busyCursorShown());
  EXPECT_EQ(form_->services().waitWindow(), nullptr);
  EXPECT_FALSE(form_->taskbar().showing());
  EXPECT_EQ(SendMessageW(form(), WM_QUERYENDSESSION, 0, 0), TRUE);

  // The window goes on waiting: the next run works on the same engine.
  writeScripts(local_.item(2) + "\r\n", local_.item(3) + "\r\n", local_.pelItem(1));
  wintest::clickControl(form(), form_->control(L"Button1"));
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
  EXPECT_EQ(watcher.texts().back(), L"Raduzizocao efetuada com sucesso!!!");
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 3);
  EXPECT_EQ(local_.stampedRows(), 2);
}

// With the journal on, a second start after a half-failed run shows the failures of the lines it runs
// and no box for the lines the first run put in.
TEST_F(RunWindow, WithTheJournalARerunShowsOnlyTheFailuresOfTheLinesItRuns) {
  const std::string mended = "WINRUN_MENDED";
  const std::string stillBad = "insert into WINRUN_STILL_NOSUCH (ID) values (1)";
  local_.product.tryExec("drop table " + mended);
  writeScripts(local_.item(1) + "\r\ninsert into " + mended + " (ID) values (1)\r\n" + stillBad + "\r\n" +
                   local_.item(2) + "\r\n",
               "", local_.pelItem(1) + "\r\n");
  {
    wintest::DialogWatcher first;
    startLocalRun(true);
    ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
    ASSERT_EQ(first.texts().size(), 3u) << "two failures and the outcome";
  }
  form_.reset();
  local_.product.exec("create table " + mended + " (ID integer)");

  wintest::DialogWatcher second;
  startLocalRun(true);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form()); }));
  form_.reset();
  local_.product.tryExec("drop table " + mended);

  const std::vector<std::wstring> texts = second.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with(L"Ocorreu um erro ao incluir registro: SQL Error: ")) << texts[0];
  EXPECT_NE(texts[0].find(L"WINRUN_STILL_NOSUCH"), std::wstring::npos) << texts[0];
  EXPECT_EQ(texts[1], L"Nao foi possivel raduzizor a versao corretamente!!!");
  EXPECT_EQ(log("log.txt").find(local_.item(1)), std::string::npos) << "a line already in is not run";
  EXPECT_EQ(local_.product.count("select * from " + local_.items), 2);
  EXPECT_EQ(local_.pel.count("select * from " + local_.pelItems), 1);
}

}  // namespace
