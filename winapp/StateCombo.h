#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "winapp/FormFont.h"

namespace winapp {

// The state choice on an editable drop-down combo box (CBS_DROPDOWN) filled with the state entries.
// Typing or pasting the beginning of an entry completes the field to the first entry with that beginning
// (ignoring case), selects that entry and highlights the completed part with the cursor after what was
// typed; text that begins no entry selects none; an edit that only takes text away completes nothing and
// clears the selection. After a completion, opening the list, a pick from it or leaving the field, the
// field shows the beginning of its text. The list opens as wide as its longest entry needs.
class StateCombo {
 public:
  // Takes over `combo`, whose parent hands on its notifications through notified().
  StateCombo(HWND combo, const Dpi& dpi);
  StateCombo(const StateCombo&) = delete;
  StateCombo& operator=(const StateCombo&) = delete;

  // A CBN_ notification of the combo box.
  void notified(WORD code);
  // The list's rows are drawn here: a combo box that is not owner-drawn takes no row height of its own.
  static void measureRow(MEASUREITEMSTRUCT& row, const Dpi& dpi);
  void drawRow(const DRAWITEMSTRUCT& row) const;

  int index() const;
  std::wstring text() const;

 private:
  static LRESULT CALLBACK fieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void edited();
  void rememberField();
  // Scrolls the field to its first character, keeping what is highlighted.
  void showStart();

  HWND combo_;
  HWND field_;
  HWND list_;
  WNDPROC fieldBase_;
  int rowMargin_;
  std::size_t keptLength_ = 0;
  bool writing_ = false;
};

}  // namespace winapp
