/*
 * Builds the real form in the test's own process and checks it from outside, through window
 * styles, rectangles and fonts, and from inside, through the form's own getters. Layout tests
 * compare the controls with tables of expected values; behaviour tests click and type through the
 * wintest helpers, then read back what the form made of it. Input depends on focus and on the
 * foreground window, so the tests share the desktop's state even though each has a form of its
 * own. The state field and server field start hidden, so a test that clicks or types into them
 * first clicks RadioGroup1Estadual.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/StateTable.h"
#include "tests/winapp/WinTestSupport.h"
#include "winapp/MessageLoop.h"
#include "winapp/TFrmRaduzizoKRU.h"

namespace {

using wintest::className;
using wintest::windowText;

// No connection is ever made: these runs stop at the validation.
engine::EngineSettings noSettings() {
  return {"", "", "C:\\nowhere\\"};
}

// GoogleTest makes a new fixture object for each test, so form_ is built afresh and no chosen
// type, typed text or focus carries over from one test to the next.
class FormTest : public ::testing::Test {
 protected:
  // Keyboard input goes to the foreground window, so the form is shown and brought forward before
  // a test presses a key. The pump then lets the form handle the messages this caused.
  void SetUp() override {
    form_.show(SW_SHOWNORMAL);
    SetForegroundWindow(form_.handle());
    wintest::pumpMessages(form_.handle());
  }

  HWND control(const wchar_t* name) const { return form_.control(name); }
  void pressKeys(std::initializer_list<wintest::Key> keys) { wintest::pressKeys(form_.handle(), keys); }
  void click(const wchar_t* name) { wintest::clickControl(form_.handle(), control(name)); }

  winapp::TFrmRaduzizoKRU form_{noSettings()};
};

// One row of the expected layout. A rect of zeros, as the two radio buttons have, skips the place
// and size checks, and tabOrder -1, as the two labels have, skips the order check; the other
// fields are compared for every row.
struct DesignedControl {
  const wchar_t* name;
  const wchar_t* windowClass;
  const wchar_t* parent;  // nullptr: the form
  RECT rect;              // left, top, right, bottom in the parent's client area; all 0: not designed
  const wchar_t* caption;
  LONG_PTR kind;  // the BS_/SS_/CBS_ type bits
  bool visible;
  int tabOrder;  // among the parent's controls that take the focus; -1: none
};

// The low style bits mean something different for each window class, so the class picks the mask.
// For a combo box the mask 3 covers the simple, drop-down and drop-down list types, which are
// numbers 1 to 3 and not separate flags. Other classes, such as Edit, give 0, which the table
// expects for EdtServidor.
LONG_PTR kindOf(HWND window) {
  const auto style = GetWindowLongPtrW(window, GWL_STYLE);
  const std::wstring windowClass = className(window);
  if (windowClass == L"Button") {
    return style & BS_TYPEMASK;
  }
  if (windowClass == L"Static") {
    return style & SS_TYPEMASK;
  }
  if (windowClass == L"ComboBox") {
    return style & 3;
  }
  return 0;
}

// The position among the parent's child windows that are not labels or group boxes: the tab order.
int tabOrderOf(HWND window) {
  int order = 0;
  for (HWND sibling = GetWindow(GetParent(window), GW_CHILD); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    // The window is compared before it is counted, so the result is the number of counted siblings
    // ahead of it.
    if (sibling == window) {
      return order;
    }
    // Only windows of class Static are left out. A group box is of class Button and takes a place:
    // under the form GroupBox1 is 0, Button2 is 1 and Button1 is 2.
    if (className(sibling) != L"Static") {
      ++order;
    }
  }
  return -1;
}

TEST_F(FormTest, EveryControlHasItsDesignedKindParentPlaceCaptionOrderAndVisibility) {
  const DesignedControl designed[] = {
      {L"GroupBox1", L"Button", nullptr, {8, 8, 497, 177}, L"Raduzizoção KRU 3.4", BS_GROUPBOX, true, 0},
      {L"RadioGroup1",
       L"Button",
       L"GroupBox1",
       {8, 24, 137, 145},
       L"Tipo de Instalação",
       BS_GROUPBOX,
       true,
       0},
      {L"RadioGroup1Local", L"Button", L"RadioGroup1", {}, L"Local", BS_AUTORADIOBUTTON, true, 0},
      {L"RadioGroup1Estadual", L"Button", L"RadioGroup1", {}, L"Estadual", BS_AUTORADIOBUTTON, true, 1},
      {L"GBEstadual",
       L"Button",
       L"GroupBox1",
       {144, 24, 473, 145},
       L"Configuração Estadual",
       BS_GROUPBOX,
       false,
       1},
      {L"LBLUF", L"Static", L"GBEstadual", {24, 16, 38, 29}, L"UF", SS_LEFT, false, -1},
      {L"ComboUF", L"ComboBox", L"GBEstadual", {24, 32, 65, 53}, L"", CBS_DROPDOWN, false, 0},
      {L"LBLIP", L"Static", L"GBEstadual", {24, 64, 89, 77}, L"IP do servidor", SS_LEFT, false, -1},
      {L"EdtServidor", L"Edit", L"GBEstadual", {24, 80, 145, 101}, L"", 0, false, 1},
      {L"Button2", L"Button", nullptr, {339, 210, 414, 235}, L"Sair", BS_PUSHBUTTON, true, 1},
      {L"Button1", L"Button", nullptr, {422, 209, 496, 234}, L"Raduzizo", BS_PUSHBUTTON, true, 2},
  };
  for (const DesignedControl& expected : designed) {
    SCOPED_TRACE(testing::Message() << std::string(expected.name, expected.name + wcslen(expected.name)));
    const HWND window = control(expected.name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(className(window), expected.windowClass);
    EXPECT_EQ(GetParent(window), expected.parent == nullptr ? form_.handle() : control(expected.parent));
    EXPECT_EQ(windowText(window), expected.caption);
    EXPECT_EQ(kindOf(window), expected.kind);
    // Reads the control's own style bit. IsWindowVisible would also be false for a control whose
    // parent is hidden, so it could not tell whether LBLUF is hidden itself or only through
    // GBEstadual.
    EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0, expected.visible);
    if (expected.tabOrder >= 0) {
      EXPECT_EQ(tabOrderOf(window), expected.tabOrder);
    }
    // Place and size are checked apart: left and top as they stand, then width and height as
    // differences. ComboUF, for example, must be 65 - 24 = 41 wide and 53 - 32 = 21 high.
    const RECT rect = wintest::rectInParent(window);
    if (expected.rect.right != 0) {
      EXPECT_EQ(rect.left, expected.rect.left);
      EXPECT_EQ(rect.top, expected.rect.top);
      EXPECT_EQ(rect.bottom - rect.top, expected.rect.bottom - expected.rect.top);
      if (expected.kind == SS_LEFT) {
        // A label is at least as wide as designed and as its text in its font: none is cut.
        EXPECT_GE(rect.right - rect.left, expected.rect.right - expected.rect.left);
      } else {
        EXPECT_EQ(rect.right - rect.left, expected.rect.right - expected.rect.left);
      }
    }
    // Every caption fits its control whole, in the font the control draws with.
    const LOGFONTW font = wintest::fontOf(window);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
    if (*expected.caption != L'\0' && expected.kind != BS_GROUPBOX) {
      // A device context from GetDC starts with the system font, so the control's own font is
      // selected before measuring; otherwise the width would be that of other glyphs. The previous
      // font goes back in before the context is released.
      const HDC dc = GetDC(window);
      const HGDIOBJ previous =
          SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
      SIZE extent{};
      GetTextExtentPoint32W(dc, expected.caption, static_cast<int>(wcslen(expected.caption)), &extent);
      SelectObject(dc, previous);
      ReleaseDC(window, dc);
      EXPECT_LE(extent.cx, rect.right - rect.left);
    }
  }
}

TEST_F(FormTest, TheFormIsASizeableWindowOfItsOuterSizeAtItsPlace) {
  const HWND form = form_.handle();
  EXPECT_EQ(className(form), L"TFrmRaduzizoKRU");
  EXPECT_EQ(windowText(form), L"Raduzizoção KRU 3.4");
  wintest::expectDesignedPlaceAndOuterSize(form);
  const auto style = GetWindowLongPtrW(form, GWL_STYLE);
  for (const LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
    // Compared with the whole value and not just with 0, because WS_CAPTION is made of two bits
    // and one alone would not give a title bar.
    EXPECT_EQ(style & bit, bit);
  }
  // A window class may name a system colour in place of a brush, as the colour's index plus 1;
  // hence the + 1.
  EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

// At 144 dpi (150 %) the form is laid out one and a half times as large, its font too, and every
// caption still fits its control.
TEST(ScaledFormTest, AtAnotherDpiSettingEveryPlaceSizeAndTheFontGrowWithIt) {
  // A form of its own, since the fixture's is built without a Dpi argument. It is never shown:
  // rectangles and fonts can be read from a hidden window.
  winapp::TFrmRaduzizoKRU form(noSettings(), winapp::Dpi(144));
  RECT outer;
  GetWindowRect(form.handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, 782);
  EXPECT_EQ(outer.bottom - outer.top, 459);
  struct Scaled {
    const wchar_t* name;
    RECT rect;
  };
  // Position and size are each multiplied by 1.5 and halves go up, then added. Button1 is designed
  // at top 209 and 25 high: 313.5 gives 314, 37.5 gives 38, so its bottom is 352. Scaling the
  // designed bottom, 234, would give 351 and fail here.
  for (const Scaled& expected :
       {Scaled{L"GroupBox1", {12, 12, 746, 266}}, Scaled{L"GBEstadual", {216, 36, 710, 218}},
        Scaled{L"ComboUF", {36, 48, 98, 80}}, Scaled{L"EdtServidor", {36, 120, 218, 152}},
        Scaled{L"Button1", {633, 314, 744, 352}}}) {
    SCOPED_TRACE(testing::Message() << std::string(expected.name, expected.name + wcslen(expected.name)));
    const RECT rect = wintest::rectInParent(form.control(expected.name));
    EXPECT_TRUE(EqualRect(&rect, &expected.rect))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    // The font height goes from -11 to -16, as -16.5 loses its fraction here; the negative sign
    // means the height of the characters without internal leading.
    EXPECT_EQ(wintest::fontOf(form.control(expected.name)).lfHeight, -16);
  }
  // List rows grow too: 13 times 1.5 is 19.5, which becomes 20.
  EXPECT_EQ(SendMessageW(form.control(L"ComboUF"), CB_GETITEMHEIGHT, 0, 0), 20);
}

TEST_F(FormTest, ResizingMovesAndGrowsNoControl) {
  const RECT before = wintest::rectInParent(control(L"Button1"));
  // SWP_NOMOVE makes the two zeros count for nothing, so only the outer size changes. Button1 is
  // near the right and bottom of the layout, where a control tied to either edge would move or
  // grow.
  SetWindowPos(form_.handle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
  wintest::pumpMessages(form_.handle());
  const RECT after = wintest::rectInParent(control(L"Button1"));
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(FormTest, NoInstallationTypeIsChosenAtStart) {
  EXPECT_EQ(form_.installationType(), engine::InstallationType::None);
  EXPECT_EQ(form_.stateIndex(), -1);
  EXPECT_EQ(form_.stateText(), "");
}

TEST_F(FormTest, TheStateChoiceListsTheEntriesInRowsOf13Pixels) {
  const HWND combo = control(L"ComboUF");
  // Stops the test when the counts differ, so the loop asks for no row the list lacks.
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(engine::kStateEntries.size()));
  for (size_t i = 0; i < engine::kStateEntries.size(); ++i) {
    wchar_t entry[16] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
    EXPECT_EQ(std::string(entry, entry + wcslen(entry)), engine::kStateEntries[i]);
  }
  // Item 0 asks for the height of the list's rows; -1 would ask for that of the field.
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 13);
}

// The installation type is chosen by clicking; the five state-level controls follow it and keep what
// the operator typed and chose while hidden.
TEST_F(FormTest, ChoosingTheTypeShowsOrHidesTheStateLevelControlsWhichKeepTheirTexts) {
  const wchar_t* const stateLevel[] = {L"GBEstadual", L"LBLUF", L"ComboUF", L"LBLIP", L"EdtServidor"};
  // IsWindowVisible also looks at the parents, so hiding GBEstadual alone would make all five read
  // as hidden. For all five to read as shown, each one's own visible bit must be set, and at the
  // start none is.
  const auto shown = [&](bool expected) {
    for (const wchar_t* name : stateLevel) {
      EXPECT_EQ(IsWindowVisible(control(name)) != FALSE, expected) << std::string(name, name + wcslen(name));
    }
  };
  click(L"RadioGroup1Estadual");
  EXPECT_EQ(form_.installationType(), engine::InstallationType::Estadual);
  shown(true);

  // The typed R and J are completed to the entry "RJ - 21" at index 18. The checks after the
  // switch to Local and back look for that text and index, so neither may be cleared by hiding.
  wintest::clickControl(form_.handle(), control(L"ComboUF"));
  pressKeys({{'R'}, {'J'}});
  click(L"EdtServidor");
  pressKeys({{'1'}, {VK_OEM_PERIOD}, {'2'}});

  click(L"RadioGroup1Local");
  EXPECT_EQ(form_.installationType(), engine::InstallationType::Local);
  shown(false);

  click(L"RadioGroup1Estadual");
  shown(true);
  EXPECT_EQ(form_.stateText(), "RJ - 21");
  EXPECT_EQ(form_.stateIndex(), 18);
  EXPECT_EQ(form_.serverAddress(), "1.2");
}

TEST_F(FormTest, TabAndShiftTabFollowTheTabOrder) {
  click(L"RadioGroup1Estadual");
  // The stops after ComboUF, where the focus is put first. After Button1 the order wraps to the
  // radio buttons, where Tab stops only at the chosen one, so RadioGroup1Local is not in the list.
  // Five presses lead back to ComboUF, from which Shift+Tab must give RadioGroup1Estadual.
  const std::vector<std::wstring> forward = {L"EdtServidor", L"Button2", L"Button1", L"RadioGroup1Estadual",
                                             L"ComboUF"};
  SetFocus(control(L"ComboUF"));
  std::vector<std::wstring> seen;
  const auto focusedName = [&] {
    const HWND focus = GetFocus();
    for (const wchar_t* name :
         {L"RadioGroup1Local", L"RadioGroup1Estadual", L"ComboUF", L"EdtServidor", L"Button2", L"Button1"}) {
      // The combo box's field holds the focus for it.
      if (focus == control(name) || GetParent(focus) == control(name)) {
        return std::wstring(name);
      }
    }
    return std::wstring(L"?");
  };
  for (size_t i = 0; i < forward.size(); ++i) {
    pressKeys({{VK_TAB}});
    seen.push_back(focusedName());
  }
  EXPECT_EQ(seen, forward);
  pressKeys({{VK_TAB, VK_SHIFT}});
  EXPECT_EQ(focusedName(), L"RadioGroup1Estadual");
}

TEST_F(FormTest, EnterOnAFocusedButtonPressesItAndElsewhereDoesNothing) {
  {
    wintest::DialogWatcher watcher;
    SetFocus(control(L"RadioGroup1Local"));
    pressKeys({{VK_RETURN}});
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(form_.installationType(), engine::InstallationType::None);

    // No type has been chosen yet, so the run that Enter starts here ends at the message asking
    // for one. The comparison with a one-element list also rules out a second message.
    SetFocus(control(L"Button1"));
    pressKeys({{VK_RETURN}});
    EXPECT_EQ(watcher.texts(), std::vector<std::wstring>{L"Favor selecionar o tipo de Instalacao!"});
  }
  // Comes last because pressing Button2 destroys the fixture's form, and nothing after this could
  // use it.
  SetFocus(control(L"Button2"));
  pressKeys({{VK_RETURN}});
  EXPECT_FALSE(IsWindow(form_.handle()));
}

TEST_F(FormTest, SairAndTheCloseBoxEndTheMessageLoopWithZero) {
  for (const bool closeBox : {false, true}) {
    // Each pass needs a new form, since closing destroys the window. The fixture's own form_ stays
    // open beside it.
    winapp::TFrmRaduzizoKRU form(noSettings());
    form.show(SW_SHOWNORMAL);
    if (closeBox) {
      PostMessageW(form.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      // Posted and not sent: the message waits in the queue until runMessageLoop takes it out, so
      // the closing happens inside the loop whose result is checked.
      PostMessageW(form.control(L"Button2"), BM_CLICK, 0, 0);
    }
    EXPECT_EQ(winapp::runMessageLoop(form.handle()), 0);
    EXPECT_FALSE(IsWindow(form.handle()));
  }
}

// Typing into the state field with real keys, from an empty field each time.
struct CompletionCase {
  // The expected state after the last key. An index of -1 means that no entry is chosen, and the
  // selection is given in character positions: 2 to 7 in "SP - 11" means that S and P were typed
  // and the rest was filled in, ready to be overwritten by the next key.
  const char* name;
  std::vector<wintest::Key> keys;
  std::wstring text;
  int index;
  DWORD selectionStart, selectionEnd;
};

// The keys without Shift type small letters, and a completion replaces them with the entry's
// capitals; "x" matches nothing and stays as typed. After S and P the field holds "SP - 11" with "
// - 11" selected, so Backspace or Delete removes just that part, leaving "SP" and no choice, and
// must not set off a new completion.
TEST_F(FormTest, TypingCompletesTheStateAndTakingAwayClearsTheChoice) {
  const CompletionCase cases[] = {
      {"one letter completes to the first entry", {{'S'}}, L"SC - 48", 23, 1, 7},
      {"two letters", {{'S'}, {'P'}}, L"SP - 11", 25, 2, 7},
      {"capitals complete alike", {{'R', VK_SHIFT}, {'N', VK_SHIFT}}, L"RN - 84", 19, 2, 7},
      {"a beginning of no entry", {{'X'}}, L"x", -1, 1, 1},
      {"Backspace takes the completion away", {{'S'}, {'P'}, {VK_BACK}}, L"SP", -1, 2, 2},
      {"Delete takes the completion away", {{'S'}, {'P'}, {VK_DELETE}}, L"SP", -1, 2, 2},
      {"typing after a deletion completes again", {{'S'}, {VK_BACK}, {'P'}}, L"SP - 11", 25, 2, 7},
      {"the whole entry typed",
       {{'M'}, {'G'}, {VK_SPACE}, {VK_OEM_MINUS}, {VK_SPACE}, {'6'}, {'5'}},
       L"MG - 65",
       10,
       7,
       7},
  };
  click(L"RadioGroup1Estadual");
  const HWND combo = control(L"ComboUF");
  const COMBOBOXINFO parts = wintest::comboParts(combo);
  for (const CompletionCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Choosing entry -1 also empties the field, so a row does not start with the text or choice of
    // the one before.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(parts.hwndItem);
    wintest::pumpMessages(form_.handle());
    for (const wintest::Key& key : row.keys) {
      pressKeys({key});
    }
    EXPECT_EQ(windowText(parts.hwndItem), row.text);
    EXPECT_EQ(form_.stateIndex(), row.index);
    DWORD start = 0, end = 0;
    SendMessageW(parts.hwndItem, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(std::min(start, end), row.selectionStart);
    EXPECT_EQ(std::max(start, end), row.selectionEnd);
  }
}

// The first character the field shows at its left edge.
int firstShownCharacter(HWND field) {
  // For an edit field the low word of the answer is the character's index and the high word its
  // line. The point lies just inside the top left corner, so 0 means that the field is not
  // scrolled sideways.
  return LOWORD(SendMessageW(field, EM_CHARFROMPOS, 0, MAKELPARAM(2, 2)));
}

// The combo is only 41 pixels wide with its arrow, so a field scrolled to its caret could hide the
// state's letters. The position is checked after each step that may move the caret: completing,
// leaving with Tab, opening the list and picking from it.
TEST_F(FormTest, TheFieldShowsTheStartOfTheStateAfterACompletionAPickAndLeavingIt) {
  click(L"RadioGroup1Estadual");
  const HWND combo = control(L"ComboUF");
  const COMBOBOXINFO parts = wintest::comboParts(combo);

  SetFocus(parts.hwndItem);
  pressKeys({{'S'}, {'P'}});
  EXPECT_EQ(firstShownCharacter(parts.hwndItem), 0);
  pressKeys({{VK_TAB}});
  EXPECT_EQ(firstShownCharacter(parts.hwndItem), 0);

  // The list opened and an entry picked with the mouse.
  POINT arrow{(parts.rcButton.left + parts.rcButton.right) / 2,
              (parts.rcButton.top + parts.rcButton.bottom) / 2};
  // The button's rectangle is relative to the combo, while the click needs a point on the screen.
  ClientToScreen(combo, &arrow);
  wintest::clickAt(form_.handle(), arrow);
  // The next click aims at a row of the list, so the test stops here if the list did not open.
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(firstShownCharacter(parts.hwndItem), 0);
  RECT row;
  // Scrolls first so that row 23 is in view; only then does its rectangle give a point that can be
  // clicked. Typing had chosen "SP - 11" at index 25, so "SC - 48" at 23 can only come from this
  // click.
  SendMessageW(parts.hwndList, LB_SETTOPINDEX, 20, 0);
  SendMessageW(parts.hwndList, LB_GETITEMRECT, 23, reinterpret_cast<LPARAM>(&row));
  POINT middle{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  ClientToScreen(parts.hwndList, &middle);
  wintest::clickAt(form_.handle(), middle);
  EXPECT_EQ(form_.stateText(), "SC - 48");
  EXPECT_EQ(form_.stateIndex(), 23);
  EXPECT_EQ(firstShownCharacter(parts.hwndItem), 0);
}

TEST_F(FormTest, TheOpenListShowsEveryEntryWholeUnderTheCombo) {
  click(L"RadioGroup1Estadual");
  const HWND combo = control(L"ComboUF");
  const COMBOBOXINFO parts = wintest::comboParts(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  wintest::pumpMessages(form_.handle());

  RECT closed, list, client;
  GetWindowRect(combo, &closed);
  GetWindowRect(parts.hwndList, &list);
  GetClientRect(parts.hwndList, &client);
  EXPECT_EQ(closed.right - closed.left, 41);
  EXPECT_EQ(closed.bottom - closed.top, 21);
  EXPECT_EQ(list.left, closed.left);
  // One pixel of overlap with the combo's lower edge is allowed; a list that opened upwards would
  // fail.
  EXPECT_GE(list.top, closed.bottom - 1);

  // Measured in the list's own font, as the context's default font would give other widths.
  const HDC dc = GetDC(parts.hwndList);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(parts.hwndList, WM_GETFONT, 0, 0)));
  for (int i = 0; i < static_cast<int>(engine::kStateEntries.size()); ++i) {
    wchar_t entry[16] = {};
    SendMessageW(parts.hwndList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry));
    SIZE extent{};
    GetTextExtentPoint32W(dc, entry, static_cast<int>(wcslen(entry)), &extent);
    // The client area leaves out the scroll bar; the row draws its text a few pixels in.
    EXPECT_LT(extent.cx + 4, client.right) << i;
  }
  SelectObject(dc, previous);
  ReleaseDC(parts.hwndList, dc);
  // Closes the list again, so the form is not destroyed with it open.
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
