#include "winapp/StateCombo.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "engine/StateTable.h"
#include "frontend/FormDesign.h"
#include "frontend/StateCompletion.h"
#include "frontend/WindowGeometry.h"
#include "platform/Utf16.h"
#include "winapp/WideText.h"
#include "winapp/WinHandles.h"

namespace winapp {

namespace {

// Pixels at 96 dpi.
constexpr int kItemHeight = frontend::kStateItemHeight;
constexpr int kFieldHeight = 21;
// Sent to the field once the combo box has finished what it does after a pick or a focus change.
constexpr UINT kShowStart = WM_APP + 1;
// Space a list row leaves on either side of its text.
constexpr int kRowMargin = 3;

int widestEntry(HWND combo) {
  const WindowDc dc(combo);
  const SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const std::string_view entry : engine::kStateEntries) {
    const std::wstring text = displayText(entry);
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    widest = std::max<int>(widest, extent.cx);
  }
  return widest;
}

std::pair<DWORD, DWORD> selection(HWND field) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

}  // namespace

StateCombo::StateCombo(HWND combo, const Dpi& dpi) : combo_(combo), rowMargin_(dpi.scale(kRowMargin)) {
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof(parts);
  GetComboBoxInfo(combo_, &parts);
  field_ = parts.hwndItem;
  list_ = parts.hwndList;

  for (const std::string_view entry : engine::kStateEntries) {
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(displayText(entry).c_str()));
  }
  // The closed combo box is as high as designed whatever the font: its field grows or shrinks to fit.
  // Corrected by what is measured, as systems differ in what the field's height includes.
  auto fieldHeight = SendMessageW(combo_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int pass = 0; pass < 3; ++pass) {
    RECT closed;
    GetWindowRect(combo_, &closed);
    const auto wanted = fieldHeight + dpi.scale(kFieldHeight) - (closed.bottom - closed.top);
    if (wanted <= 0 || wanted == fieldHeight) {
      break;
    }
    SendMessageW(combo_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
    fieldHeight = wanted;
  }
  // The field is about 20 pixels wide; without margins it shows two letters and the cursor after them.
  SendMessageW(field_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);

  RECT comboRect;
  GetWindowRect(combo_, &comboRect);
  const int rowWidth = widestEntry(combo_) + 2 * dpi.scale(kRowMargin) + 2 * GetSystemMetrics(SM_CXEDGE);
  SendMessageW(
      combo_, CB_SETDROPPEDWIDTH,
      frontend::dropDownListWidth(comboRect.right - comboRect.left, rowWidth, GetSystemMetrics(SM_CXVSCROLL)),
      0);

  SetPropW(field_, L"RaduzizoKRU.StateCombo", this);
  fieldBase_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(field_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StateCombo::fieldProcedure)));
}

void StateCombo::notified(WORD code) {
  switch (code) {
    case CBN_EDITCHANGE:
      edited();
      break;
    case CBN_DROPDOWN:
    case CBN_SELCHANGE:
    case CBN_CLOSEUP:
    case CBN_SETFOCUS:
    case CBN_KILLFOCUS:
      PostMessageW(field_, kShowStart, 0, 0);
      break;
    default:
      break;
  }
}

void StateCombo::measureRow(MEASUREITEMSTRUCT& row, const Dpi& dpi) {
  if (row.itemID != static_cast<UINT>(-1)) {
    row.itemHeight = static_cast<UINT>(dpi.scale(kItemHeight));
  }
}

void StateCombo::drawRow(const DRAWITEMSTRUCT& row) const {
  if (row.itemID == static_cast<UINT>(-1)) {
    return;
  }
  const bool selected = (row.itemState & ODS_SELECTED) != 0;
  FillRect(row.hDC, &row.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  std::wstring entry(static_cast<size_t>(SendMessageW(combo_, CB_GETLBTEXTLEN, row.itemID, 0)) + 1, L'\0');
  entry.resize(static_cast<size_t>(
      SendMessageW(combo_, CB_GETLBTEXT, row.itemID, reinterpret_cast<LPARAM>(entry.data()))));
  SetBkMode(row.hDC, TRANSPARENT);
  SetTextColor(row.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = row.rcItem;
  text.left += rowMargin_;
  DrawTextW(row.hDC, entry.c_str(), static_cast<int>(entry.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (row.itemState & ODS_FOCUS) {
    DrawFocusRect(row.hDC, &row.rcItem);
  }
}

int StateCombo::index() const {
  return static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
}

std::wstring StateCombo::text() const {
  return windowText(combo_);
}

void StateCombo::edited() {
  if (writing_) {
    return;
  }
  std::span<const std::string_view> entries(engine::kStateEntries);
  const auto completion =
      frontend::completeStateEdit(platform::toUtf8(windowText(field_)), keptLength_, entries);
  if (!completion) {
    // The field keeps the operator's text; only the list loses its selection.
    SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  const std::wstring entry = displayText(entries[completion->entry]);
  writing_ = true;
  // Written as an edit of the field, not set, so that Ctrl+Z takes the completion back.
  SendMessageW(field_, EM_SETSEL, 0, -1);
  SendMessageW(field_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(entry.c_str()));
  writing_ = false;
  SendMessageW(list_, LB_SETCURSEL, completion->entry, 0);
  SendMessageW(list_, LB_SETTOPINDEX, completion->entry, 0);
  // The completed rest highlighted, the cursor after what was typed, and the field scrolled to show
  // the entry's beginning rather than its end.
  SendMessageW(field_, EM_SETSEL, 0, 0);
  SendMessageW(field_, EM_SETSEL, entry.size(), completion->typedLength);
  keptLength_ = completion->typedLength;
}

void StateCombo::rememberField() {
  const std::wstring text = windowText(field_);
  const auto [start, end] = selection(field_);
  std::wstring kept = text.substr(0, std::min<size_t>(start, text.size()));
  if (end < text.size()) {
    kept += text.substr(end);
  }
  keptLength_ = platform::toUtf8(kept).size();
}

void StateCombo::showStart() {
  const auto [start, end] = selection(field_);
  SendMessageW(field_, EM_SETSEL, 0, 0);
  if (GetFocus() == field_ && start != end) {
    // The highlight stays; the cursor goes to its first character, which brings the start into view.
    SendMessageW(field_, EM_SETSEL, std::max(start, end), std::min(start, end));
  }
}

LRESULT CALLBACK StateCombo::fieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* self = static_cast<StateCombo*>(GetPropW(field, L"RaduzizoKRU.StateCombo"));
  try {
    switch (message) {
      case WM_KEYDOWN:
      case WM_CHAR:
      case WM_IME_CHAR:
      case WM_PASTE:
      case WM_CUT:
      case WM_CLEAR:
      case WM_UNDO:
      case EM_UNDO:
      case WM_CONTEXTMENU:
        if (!self->writing_) {
          self->rememberField();
        }
        break;
      case EM_SETSEL: {
        // The combo box selects the whole field after a pick, on opening the list and on focus; the
        // cursor then goes to the start, so that the beginning of the entry is what shows.
        const auto length = static_cast<LPARAM>(GetWindowTextLengthW(field));
        if (!self->writing_ && wParam == 0 && (lParam == -1 || lParam >= length) && length > 0) {
          return CallWindowProcW(self->fieldBase_, field, EM_SETSEL, static_cast<WPARAM>(length), 0);
        }
        break;
      }
      case kShowStart:
        self->showStart();
        return 0;
      case WM_NCDESTROY: {
        const WNDPROC base = self->fieldBase_;
        SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        RemovePropW(field, L"RaduzizoKRU.StateCombo");
        return CallWindowProcW(base, field, message, wParam, lParam);
      }
      default:
        break;
    }
  } catch (...) {
    // Reading the field ran out of memory: the edit goes on without completion.
  }
  return CallWindowProcW(self->fieldBase_, field, message, wParam, lParam);
}

}  // namespace winapp
