#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <optional>

struct _XDisplay;

namespace apptest {

// A top-level window of another process, in root window coordinates.
struct X11Window {
  unsigned long id = 0;
  QString title;
  QRect inside;  // the window itself, without any frame
  QRect frame;   // the window manager's frame around it, caption included; `inside` when there is none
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

  // Whether a window manager manages the screen (it announces itself on the root window).
  bool windowManagerRunning();

  // The mapped top-level window that the process with this id shows, if there is one, found however
  // deep a window manager has put it into its frames.
  std::optional<X11Window> shownTopLevelWindow(long long processId);

  // Asks the window to close, as its close box would (WM_DELETE_WINDOW). On return the X server has
  // sent the request on to the window's program.
  void requestClose(unsigned long windowId);

 private:
  std::optional<X11Window> find(unsigned long window, unsigned long topLevel, long long processId);

  _XDisplay* display_;
};

}  // namespace apptest
