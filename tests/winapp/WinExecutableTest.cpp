#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/winapp/WinTestSupport.h"

namespace {

using wintest::builtProgram;
using wintest::Process;
using wintest::waitForWindow;
using wintest::windowOf;
using wintest::windowText;

HWND childWithText(HWND parent, const wchar_t* text) {
  return FindWindowExW(parent, nullptr, nullptr, text);
}

// What the operator sees of a program started under a name of its own.
struct Start {
  const wchar_t* fileName;
  const wchar_t* title;
  bool closeBox;  // ended by the close box rather than "Sair"
};

TEST(ExecutableTest, ShowsItsWindowAnswersRaduzizoAndEndsWithZero) {
  const std::filesystem::path built = builtProgram();
  ASSERT_TRUE(std::filesystem::exists(built)) << built.string();
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  const std::filesystem::path folder = std::filesystem::path(temporary) / L"RaduzizoKRU executable test";
  std::filesystem::create_directories(folder);

  for (const Start& start :
       {Start{L"RaduzizoKRU.exe", L"Raduzizokru", false}, Start{L"OUTRO.programa.exe", L"Outro", true}}) {
    SCOPED_TRACE(testing::Message() << std::filesystem::path(start.fileName).string());
    const std::filesystem::path program = folder / start.fileName;
    std::filesystem::copy_file(built, program, std::filesystem::copy_options::overwrite_existing);
    const Process process(program);
    ASSERT_TRUE(process.started());

    const HWND form = waitForWindow(process.id(), L"TFrmRaduzizoKRU");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(windowText(form), L"Raduzizoção KRU 3.4");
    wintest::expectDesignedPlaceAndOuterSize(form);

    // "Raduzizo" with nothing chosen: the wait window, then the message under the program's own name.
    PostMessageW(childWithText(form, L"Raduzizo"), BM_CLICK, 0, 0);
    const HWND box = waitForWindow(process.id(), L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), start.title);
    EXPECT_NE(childWithText(box, L"Favor selecionar o tipo de Instalacao!"), nullptr);
    EXPECT_NE(waitForWindow(process.id(), L"WaitWindow"), nullptr);
    EXPECT_FALSE(IsWindowEnabled(form));
    PostMessageW(childWithText(box, L"OK"), BM_CLICK, 0, 0);
    // The run ends once the box is closed: the wait window goes with it, and the window takes input again
    // once the run's end has come back from the engine's thread.
    for (int i = 0; i < 100 && (IsWindow(box) || windowOf(process.id(), L"WaitWindow") != nullptr ||
                                !IsWindowEnabled(form));
         ++i) {
      Sleep(50);
    }
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(windowOf(process.id(), L"WaitWindow"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(form));

    if (start.closeBox) {
      PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      PostMessageW(childWithText(form, L"Sair"), BM_CLICK, 0, 0);
    }
    EXPECT_EQ(process.exitCode(20000), 0u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
