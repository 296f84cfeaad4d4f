/*
 * Keeps the progress last asked for and hands it to the shell through ITaskbarList3. Each change
 * is stored first and then sent whole by apply(), so the stored state can be sent again when the
 * shell makes a new button. Without the interface the state is still kept, but nothing is sent.
 */
#include "winapp/TaskbarButton.h"

#include <shobjidl.h>

namespace winapp {

TaskbarButton::TaskbarButton(HWND window) noexcept
    : window_(window), buttonCreatedMessage_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
  // Another apartment already set up on this thread is used as it is.
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, for COM already set up alike on this thread, counts as success too and needs its own
  // CoUninitialize; a failed call must not get one.
  comStarted_ = SUCCEEDED(started);
  ITaskbarList3* taskbar = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                 reinterpret_cast<void**>(&taskbar)))) {
    if (SUCCEEDED(taskbar->HrInit())) {
      taskbar_ = taskbar;
    } else {
      taskbar->Release();
    }
  }
}

TaskbarButton::~TaskbarButton() {
  if (taskbar_ != nullptr) {
    // Released before COM is closed below, as the interface must not outlive it.
    taskbar_->Release();
  }
  if (comStarted_) {
    CoUninitialize();
  }
}

void TaskbarButton::showProgress(std::uint64_t done, std::uint64_t total) noexcept {
  done_ = done;
  total_ = total;
  showing_ = true;
  apply();
}

void TaskbarButton::showError() noexcept {
  error_ = true;
  showing_ = true;
  apply();
}

void TaskbarButton::clear() noexcept {
  showing_ = false;
  // Without this reset the next showProgress() would come up red.
  error_ = false;
  done_ = 0;
  total_ = 0;
  apply();
}

bool TaskbarButton::taskbarButtonCreated(UINT message) noexcept {
  // Registration gives 0 on failure, which is also WM_NULL; the second test keeps that message
  // from being taken for the shell's.
  if (message != buttonCreatedMessage_ || buttonCreatedMessage_ == 0) {
    return false;
  }
  apply();
  return true;
}

void TaskbarButton::apply() noexcept {
  if (taskbar_ == nullptr) {
    return;
  }
  if (!showing_) {
    taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
    return;
  }
  taskbar_->SetProgressState(window_, error_ ? TBPF_ERROR : TBPF_NORMAL);
  // An empty run's bar stays empty rather than dividing by nothing.
  taskbar_->SetProgressValue(window_, total_ == 0 ? 0 : done_, total_ == 0 ? 1 : total_);
}

}  // namespace winapp
