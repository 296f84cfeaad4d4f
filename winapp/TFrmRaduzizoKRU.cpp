#include "winapp/TFrmRaduzizoKRU.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "frontend/FormDesign.h"
#include "platform/Utf16.h"
#include "winapp/BusyCursor.h"
#include "winapp/ErrorBox.h"
#include "winapp/WideText.h"
#include "winapp/WindowClass.h"
#include "winres/ProgramIcon.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"TFrmRaduzizoKRU";
constexpr const wchar_t* kBaseProperty = L"RaduzizoKRU.Base";
// Positions and sizes below are pixels at 96 dpi.
constexpr frontend::DesignedRect kDesigned = frontend::kMainWindowRect;
// The list of ComboUF shows this many rows before it scrolls.
constexpr int kDropDownRows = 8;
constexpr int kFirstId = 100;
// Shown by the system while the window holds off a logoff or shutdown.
constexpr const wchar_t* kShutdownBlockReason = L"Raduzizocao em andamento. Aguarde o fim.";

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
constexpr int kForm = -1;

struct ControlDesign {
  const wchar_t* name;
  const wchar_t* windowClass;
  int parent;
  int left, top, width, height;
  const wchar_t* caption;
  DWORD style;
  DWORD exStyle;
};

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHidden = WS_CHILD;

// In creation order, which is also the tab order among the controls of one parent. Group boxes hold
// controls, so the dialog keys go into them.
constexpr ControlDesign kDesign[kControlCount] = {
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
};

// A group box's window procedure passes the notifications of the controls inside it to the form, where
// their handlers are.
LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  const auto base = reinterpret_cast<WNDPROC>(GetPropW(window, kBaseProperty));
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
      RemovePropW(window, kBaseProperty);
      break;
    default:
      break;
  }
  return CallWindowProcW(base, window, message, wParam, lParam);
}

int textWidth(HWND window, HFONT font, const std::wstring& text) {
  const WindowDc dc(window);
  const SelectedObject selected(dc.get(), font);
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  return extent.cx;
}

// Ends every modal box of this thread; each closes once control is back in its own loop.
void closeBoxesOfThisThread() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t windowClass[16] = {};
        GetClassNameW(window, windowClass, 16);
        if (lstrcmpW(windowClass, L"#32770") == 0) {
          EndDialog(window, IDCANCEL);
        }
        return TRUE;
      },
      0);
}

HWND createMainWindow(const Dpi& dpi) {
  // The program's own icon in the title bar and on the taskbar; Windows' default where it has none.
  registerWindowClass(kClassName, DefWindowProcW,
                      LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(RADUZIZO_PROGRAM_ICON)),
                      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return CreateWindowExW(0, kClassName, L"Raduzizoção KRU 3.4", WS_OVERLAPPEDWINDOW, kDesigned.left,
                         kDesigned.top, dpi.scale(kDesigned.width), dpi.scale(kDesigned.height), nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TFrmRaduzizoKRU::TFrmRaduzizoKRU(engine::EngineSettings settings, Dpi dpi)
    : dpi_(dpi),
      font_(createFormFont(dpi_)),
      window_(createMainWindow(dpi_)),
      taskbar_(window_.get()),
      progress_(windowThread_, taskbar_),
      engineThread_(
          std::make_unique<frontend::EngineThread>(windowThread_, *this, services_, std::move(settings))) {
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TFrmRaduzizoKRU::procedure));
  services_.setMainWindow(window_.get());
  createControls();
}

TFrmRaduzizoKRU::~TFrmRaduzizoKRU() {
  // A window destroyed with its object, not closed by the operator, does not end the message loop.
  destroyingWithObject_ = true;
  // A run still working ends at its next call to the window or its next statement's end; nothing here
  // takes messages for it any more.
  windowThread_.refuseCalls();
  progress_.requestStop();
  engineThread_.reset();
  if (running_) {
    ShutdownBlockReasonDestroy(window_.get());
  }
}

void TFrmRaduzizoKRU::createControls() {
  for (int i = 0; i < kControlCount; ++i) {
    const ControlDesign& design = kDesign[i];
    const HWND parent = design.parent == kForm ? window_.get() : controls_[design.parent];
    int width = dpi_.scale(design.width);
    int height = dpi_.scale(design.height);
    if (i == ComboUF) {
      // A drop-down combo box is created as high as it is with its list open.
      height += dpi_.scale(kDropDownRows * frontend::kStateItemHeight + 2);
    }
    const HWND control = CreateWindowExW(design.exStyle, design.windowClass, design.caption, design.style,
                                         dpi_.scale(design.left), dpi_.scale(design.top), width, height,
                                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)),
                                         GetModuleHandleW(nullptr), nullptr);
    controls_[i] = control;
    if (i == ComboUF) {
      // Common Controls 6 takes the list's rows from here, not from the height above.
      SendMessageW(control, CB_SETMINVISIBLE, kDropDownRows, 0);
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (design.exStyle & WS_EX_CONTROLPARENT) {
      SetPropW(control, kBaseProperty,
               reinterpret_cast<HANDLE>(SetWindowLongPtrW(control, GWLP_WNDPROC,
                                                          reinterpret_cast<LONG_PTR>(&containerProcedure))));
    }
    if (i == LBLUF || i == LBLIP) {
      // The designed label sizes are those of the bitmap font "MS Sans Serif", which a substitute may
      // draw wider; as in the designer, a label is as wide as its text.
      width = std::max(width, textWidth(control, font_.get(), design.caption));
      SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  comboUF_ = std::make_unique<StateCombo>(controls_[ComboUF], dpi_);
}

void TFrmRaduzizoKRU::show(int showCommand) {
  ShowWindow(window_.get(), showCommand);
  UpdateWindow(window_.get());
  if (const HWND first = GetNextDlgTabItem(window_.get(), nullptr, FALSE)) {
    SetFocus(first);
  }
}

HWND TFrmRaduzizoKRU::control(std::wstring_view name) const {
  for (int i = 0; i < kControlCount; ++i) {
    if (name == kDesign[i].name) {
      return controls_[i];
    }
  }
  return nullptr;
}

engine::InstallationType TFrmRaduzizoKRU::installationType() const {
  if (SendMessageW(controls_[RadioGroup1Local], BM_GETCHECK, 0, 0) == BST_CHECKED) {
    return engine::InstallationType::Local;
  }
  if (SendMessageW(controls_[RadioGroup1Estadual], BM_GETCHECK, 0, 0) == BST_CHECKED) {
    return engine::InstallationType::Estadual;
  }
  return engine::InstallationType::None;
}

int TFrmRaduzizoKRU::stateIndex() const {
  return comboUF_->index();
}

std::string TFrmRaduzizoKRU::stateText() const {
  return platform::toUtf8(comboUF_->text());
}

std::string TFrmRaduzizoKRU::serverAddress() const {
  return platform::toUtf8(windowText(controls_[EdtServidor]));
}

void TFrmRaduzizoKRU::RadioGroup1Click() {
  // Hiding keeps what the operator typed or chose; showing brings it back unchanged.
  const int showCommand = installationType() == engine::InstallationType::Local ? SW_HIDE : SW_SHOW;
  for (const int i : {GBEstadual, LBLUF, ComboUF, LBLIP, EdtServidor}) {
    ShowWindow(controls_[i], showCommand);
  }
}

void TFrmRaduzizoKRU::Button1Click() {
  if (running_) {
    return;
  }
  // No input until the run is over, as under a modal box; boxes the run opens keep it so (WM_ENABLE).
  running_ = true;
  closeAfterRun_ = false;
  EnableWindow(window_.get(), FALSE);
  ShutdownBlockReasonCreate(window_.get(), kShutdownBlockReason);
  progress_.start();
  if (!engineThread_->startRun([this](std::exception_ptr error) { runFinished(error); }, &progress_)) {
    runFinished(nullptr);
  }
}

void TFrmRaduzizoKRU::runFinished(std::exception_ptr error) {
  endingRun_ = true;
  progress_.finish();
  ShutdownBlockReasonDestroy(window_.get());
  if (sessionEnding_) {
    running_ = false;  // the operator is gone: no box, and the program ends with the session
    endingRun_ = false;
    return;
  }
  if (error) {
    // Shown while the window still takes no input, as it was while the run worked.
    runHandler([&] { std::rethrow_exception(error); });
  }
  running_ = false;
  endingRun_ = false;
  EnableWindow(window_.get(), TRUE);
  if (closeAfterRun_) {
    DestroyWindow(window_.get());
  }
}

void TFrmRaduzizoKRU::holdUntilRunEnds() {
  // The session ends once this returns. The run stops after the statement it is in, or at its next call to
  // the window, and closes its logs on the way out, with every record written.
  sessionEnding_ = true;
  progress_.requestStop();
  windowThread_.refuseCalls();
  if (windowThread_.insideCall()) {
    // A box of the run is open below this message: the run goes on only once this returns, so the box
    // is closed and the run left to stop at its next statement's end as far as the session lets it.
    closeBoxesOfThisThread();
    return;
  }
  MSG message;
  // The run's end is taken here, unless it is being taken already (its error box is open below).
  while (running_ && !endingRun_) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TFrmRaduzizoKRU::Button2Click() {
  if (!running_) {
    PostMessageW(window_.get(), WM_CLOSE, 0, 0);
  }
}

void TFrmRaduzizoKRU::radioClicked() {
  const engine::InstallationType chosen = installationType();
  // Tab comes back to the chosen item, as in every radio group.
  const bool estadual = chosen == engine::InstallationType::Estadual;
  for (const auto& [item, tabStop] :
       {std::pair{RadioGroup1Local, !estadual}, std::pair{RadioGroup1Estadual, estadual}}) {
    const auto style = GetWindowLongPtrW(controls_[item], GWL_STYLE);
    SetWindowLongPtrW(controls_[item], GWL_STYLE, tabStop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
  }
  // Only a change of the chosen item is a click of the group; picking the chosen one again is none.
  if (chosen == chosenType_) {
    return;
  }
  chosenType_ = chosen;
  runHandler([this] { RadioGroup1Click(); });
}

void TFrmRaduzizoKRU::command(int id, WORD code) {
  switch (id - kFirstId) {
    case RadioGroup1Local:
    case RadioGroup1Estadual:
      if (code == BN_CLICKED) {
        radioClicked();
      }
      break;
    case ComboUF:
      comboUF_->notified(code);
      break;
    case Button1:
      if (code == BN_CLICKED) {
        runHandler([this] { Button1Click(); });
      }
      break;
    case Button2:
      if (code == BN_CLICKED) {
        runHandler([this] { Button2Click(); });
      }
      break;
    default:
      break;
  }
}

LRESULT TFrmRaduzizoKRU::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = window_.get();
  if (taskbar_.taskbarButtonCreated(message)) {
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_MEASUREITEM:
      // Asked while ComboUF is being created, before its StateCombo exists.
      if (wParam == kFirstId + ComboUF) {
        StateCombo::measureRow(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam), dpi_);
        return TRUE;
      }
      break;
    case WM_DRAWITEM:
      if (wParam == kFirstId + ComboUF && comboUF_ != nullptr) {
        comboUF_->drawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_SETCURSOR:
      if (applyBusyCursor()) {
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // A plain window forgets its focused control when another window is active; a form does not.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        focusBeforeDeactivation_ = IsChild(window, focus) ? focus : nullptr;
      } else if (focusBeforeDeactivation_ != nullptr && IsWindow(focusBeforeDeactivation_)) {
        SetFocus(focusBeforeDeactivation_);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Dropped during a run, not kept for later: the operator reads the run's outcome first.
      if (!running_) {
        DestroyWindow(window);
      }
      return 0;
    case kCloseMainWindow:
      // The run's own close, done once its end has come back.
      if (running_) {
        closeAfterRun_ = true;
      } else {
        DestroyWindow(window);
      }
      return 0;
    case WM_ENABLE:
      // A box that closes gives its owner input back; during a run the window keeps none.
      if (wParam != FALSE && running_) {
        EnableWindow(window, FALSE);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return running_ ? FALSE : TRUE;
    case WM_ENDSESSION:
      if (wParam != FALSE && running_) {
        holdUntilRunEnds();
      }
      return 0;
    case WM_DESTROY:
      if (!destroyingWithObject_) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_NCDESTROY:
      (void)window_.release();
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TFrmRaduzizoKRU::procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<TFrmRaduzizoKRU*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  try {
    return self->handleMessage(message, wParam, lParam);
  } catch (...) {
    // Handlers show their own errors; what is left of a message that failed is dropped here.
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace winapp
