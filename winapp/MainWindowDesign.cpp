/*
 * Holds the main window's layout as one constant table and finds a control in it by name. A row's
 * position is its Control value, so the rows must keep the order of the enum. A parent must stand
 * before its children, as creation looks up its window among those already made. Places count from
 * the parent's corner: RadioGroup1Local lies 8 + 8 + 8 = 24 pixels across the form at 96 dpi.
 */
#include "winapp/MainWindowDesign.h"

namespace winapp {

namespace {

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// Showing GBEstadual does not set the visible style of the controls in it, so each needs showing
// too.
constexpr DWORD kHidden = WS_CHILD;

}  // namespace

// Group boxes hold controls, so the dialog keys go into them.
const std::array<ControlDesign, kControlCount> kMainWindowDesign = {{
    {L"GroupBox1", L"BUTTON", kForm, 8, 8, 489, 169, L"Raduzizoção KRU 3.4", kShown | BS_GROUPBOX,
     WS_EX_CONTROLPARENT},
    {L"RadioGroup1", L"BUTTON", GroupBox1, 8, 24, 129, 121, L"Tipo de Instalação", kShown | BS_GROUPBOX,
     WS_EX_CONTROLPARENT},
    {L"RadioGroup1Local", L"BUTTON", RadioGroup1, 8, 31, 113, 17, L"Local",
     kShown | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {L"RadioGroup1Estadual", L"BUTTON", RadioGroup1, 8, 83, 113, 17, L"Estadual", kShown | BS_AUTORADIOBUTTON,
     0},
    {L"GBEstadual", L"BUTTON", GroupBox1, 144, 24, 329, 121, L"Configuração Estadual", kHidden | BS_GROUPBOX,
     WS_EX_CONTROLPARENT},
    {L"LBLUF", L"STATIC", GBEstadual, 24, 16, 14, 13, L"UF", kHidden | SS_LEFT | SS_NOPREFIX, 0},
    {L"ComboUF", L"COMBOBOX", GBEstadual, 24, 32, 41, 21, L"",
     kHidden | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_AUTOHSCROLL | WS_VSCROLL |
         WS_TABSTOP | WS_GROUP,
     0},
    {L"LBLIP", L"STATIC", GBEstadual, 24, 64, 65, 13, L"IP do servidor", kHidden | SS_LEFT | SS_NOPREFIX, 0},
    {L"EdtServidor", L"EDIT", GBEstadual, 24, 80, 121, 21, L"",
     kHidden | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE},
    {L"Button2", L"BUTTON", kForm, 339, 210, 75, 25, L"Sair", kShown | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
     0},
    {L"Button1", L"BUTTON", kForm, 422, 209, 74, 25, L"Raduzizo",
     kShown | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
}};

// The match is exact and case-sensitive: "comboUF" finds nothing.
std::optional<Control> controlNamed(std::wstring_view name) {
  for (int i = 0; i < kControlCount; ++i) {
    if (name == kMainWindowDesign[i].name) {
      return static_cast<Control>(i);
    }
  }
  return std::nullopt;
}

}  // namespace winapp
