#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <optional>

struct _XDisplay;

namespace apptest {

// A top-level window of another process.
struct X11Window {
  unsigned long id = 0;
  QString title;
  QRect geometry;
};

// A connection to the X display named by $DISPLAY, held for as long as a test looks at other processes'
// windows: an X server resets when its last client leaves, and a program connecting meanwhile fails.
class X11Display {
 public:
  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool isOpen() const noexcept { return display_ != nullptr; }

  // The mapped top-level window that the process with this id shows, if there is one. Without a window
  // manager, top-level windows are the root window's children and their geometry is their own.
  std::optional<X11Window> shownTopLevelWindow(long long processId);

  // Asks the window to close, as its close box would (WM_DELETE_WINDOW).
  void requestClose(unsigned long windowId);

 private:
  _XDisplay* display_;
};

}  // namespace apptest
