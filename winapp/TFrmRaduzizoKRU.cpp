#include "winapp/TFrmRaduzizoKRU.h"

#include <optional>
#include <utility>

#include "frontend/FormDesign.h"
#include "platform/Utf16.h"
#include "winapp/BusyCursor.h"
#include "winapp/ErrorBox.h"
#include "winapp/MainWindowControls.h"
#include "winapp/WideText.h"
#include "winapp/WindowClass.h"
#include "winres/ProgramIcon.h"

namespace winapp {

namespace {

constexpr const wchar_t* kClassName = L"TFrmRaduzizoKRU";
// The form's place and outer size, in pixels at 96 dpi.
constexpr frontend::DesignedRect kDesigned = frontend::kMainWindowRect;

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
      run_(window_, windowThread_, progress_),
      engineThread_(
          std::make_unique<frontend::EngineThread>(windowThread_, *this, services_, std::move(settings))) {
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TFrmRaduzizoKRU::procedure));
  services_.setMainWindow(window_.get());
  createMainWindowControls(window_.get(), dpi_, font_.get(), controls_);
  comboUF_ = std::make_unique<StateCombo>(controls_[ComboUF], dpi_);
}

TFrmRaduzizoKRU::~TFrmRaduzizoKRU() {
  // A window destroyed with its object, not closed by the operator, does not end the message loop.
  destroyingWithObject_ = true;
  // A run still working ends at its next call to the window or its next statement's end; nothing here
  // takes messages for it any more.
  windowThread_.refuseCalls();
  progress_.requestStop();
  engineThread_.reset();
  if (run_.running()) {
    ShutdownBlockReasonDestroy(window_.get());
  }
}

void TFrmRaduzizoKRU::show(int showCommand) {
  ShowWindow(window_.get(), showCommand);
  UpdateWindow(window_.get());
  if (const HWND first = GetNextDlgTabItem(window_.get(), nullptr, FALSE)) {
    SetFocus(first);
  }
}

HWND TFrmRaduzizoKRU::control(std::wstring_view name) const {
  const std::optional<Control> found = controlNamed(name);
  return found ? controls_[*found] : nullptr;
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
  run_.start(*engineThread_);
}

void TFrmRaduzizoKRU::Button2Click() {
  if (!run_.running()) {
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
  switch (id - kFirstControlId) {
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
      if (wParam == kFirstControlId + ComboUF) {
        StateCombo::measureRow(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam), dpi_);
        return TRUE;
      }
      break;
    case WM_DRAWITEM:
      if (wParam == kFirstControlId + ComboUF && comboUF_ != nullptr) {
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
      if (!run_.running()) {
        DestroyWindow(window);
      }
      return 0;
    case kCloseMainWindow:
      // The run's own close, done once its end has come back.
      if (run_.running()) {
        run_.closeAfterRun();
      } else {
        DestroyWindow(window);
      }
      return 0;
    case WM_ENABLE:
      // A box that closes gives its owner input back; during a run the window keeps none.
      if (wParam != FALSE && run_.running()) {
        EnableWindow(window, FALSE);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return run_.running() ? FALSE : TRUE;
    case WM_ENDSESSION:
      if (wParam != FALSE && run_.running()) {
        run_.holdSessionEnd();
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
