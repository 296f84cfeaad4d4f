/*
 * Queries the X server through Xlib for the windows of other processes and asks one of them to
 * close. The lookup walks the window tree down from the root, matches a window by its process id
 * property and returns its title and rectangles by value. Every call shares the one connection
 * opened by the constructor, so callers check isOpen() first: a failed open leaves it null, and
 * the queries do not test for that.
 */
#include "tests/app/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace apptest {

namespace {

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

// One property of the window as raw items, or nothing when it is not there in that type.
XData property(Display* display, Window window, const char* name, Atom type, unsigned long& items) {
  Atom actualType = 0;
  int format = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  items = 0;
  const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                                        type, &actualType, &format, &items, &remaining, &data);
  // Takes ownership before the check, so the early return frees the buffer too. A missing property
  // still yields Success, with None as the actual type, hence the type comparison.
  XData owned(data);
  if (status != Success || actualType != type) {
    items = 0;
    return nullptr;
  }
  return owned;
}

}  // namespace

X11Display::X11Display() : display_(XOpenDisplay(nullptr)) {}

X11Display::~X11Display() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

bool X11Display::windowManagerRunning() {
  unsigned long items = 0;
  const XData check =
      property(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, items);
  return items == 1;
}

std::optional<X11Window> X11Display::shownTopLevelWindow(long long processId) {
  return find(DefaultRootWindow(display_), 0, processId);
}

// Depth-first search; topLevel is the root's child above this level, and 0 only at the root. With
// root > F > C, F is passed down as topLevel, so a match on C reports F as its frame.
std::optional<X11Window> X11Display::find(unsigned long window, unsigned long topLevel, long long processId) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) {
    return std::nullopt;
  }
  const std::unique_ptr<Window, XFreeDeleter> ownedChildren(children);
  for (unsigned int i = 0; i < count; ++i) {
    const Window child = children[i];
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, child, &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    // A child of the root window is a frame, or a window without one.
    const Window frame = window == root ? child : topLevel;
    unsigned long items = 0;
    const XData pid = property(display_, child, "_NET_WM_PID", XA_CARDINAL, items);
    // Format-32 properties come as longs.
    if (items != 1 || static_cast<long long>(*reinterpret_cast<unsigned long*>(pid.get())) != processId) {
      if (auto found = find(child, frame, processId)) {
        return found;
      }
      continue;
    }
    const XData name =
        property(display_, child, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), items);
    X11Window found;
    found.id = child;
    found.title = QString::fromUtf8(reinterpret_cast<const char*>(name.get()), static_cast<qsizetype>(items));
    int x = 0;
    int y = 0;
    Window ignored = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to root coordinates.
    XTranslateCoordinates(display_, child, root, 0, 0, &x, &y, &ignored);
    found.inside = QRect(x, y, attributes.width, attributes.height);
    XWindowAttributes frameAttributes;
    XGetWindowAttributes(display_, frame, &frameAttributes);
    found.frame = QRect(frameAttributes.x, frameAttributes.y, frameAttributes.width, frameAttributes.height);
    return found;
  }
  return std::nullopt;
}

void X11Display::requestClose(unsigned long windowId) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = windowId;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, windowId, False, NoEventMask, &event);
  // Flushes the request and waits until the server has processed it.
  XSync(display_, False);
}

}  // namespace apptest
