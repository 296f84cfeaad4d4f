#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string_view>

// The main window's controls as the form designer laid them out: names, classes, parents, places in
// pixels at 96 dpi, captions and styles.
namespace winapp {

// In creation order, which is also the tab order among the controls of one parent.
enum Control {
  GroupBox1,
  RadioGroup1,
  RadioGroup1Local,
  RadioGroup1Estadual,
  GBEstadual,
  LBLUF,
  ComboUF,
  LBLIP,
  EdtServidor,
  Button2,
  Button1,
  kControlCount
};

// The parent of a control that sits on the form itself.
inline constexpr int kForm = -1;
// A control's id (its WM_COMMAND identifier) is this plus its Control.
inline constexpr int kFirstControlId = 100;
// The list of ComboUF shows this many rows before it scrolls.
inline constexpr int kDropDownRows = 8;

struct ControlDesign {
  const wchar_t* name;
  const wchar_t* windowClass;
  int parent;  // a Control, or kForm
  int left, top, width, height;
  const wchar_t* caption;
  DWORD style;
  DWORD exStyle;
};

extern const std::array<ControlDesign, kControlCount> kMainWindowDesign;

// The control of that name ("ComboUF", "RadioGroup1Local", ...), or none.
std::optional<Control> controlNamed(std::wstring_view name);

}  // namespace winapp
