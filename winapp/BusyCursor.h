#pragma once

namespace winapp {

// The program's screen cursor: the system wait cursor over every window of the program, or each
// control's own. Every top-level window procedure of the program answers WM_SETCURSOR through
// applyBusyCursor; controls hand that message to their parents first, so it covers them too.
void setBusyCursor(bool busy) noexcept;
bool busyCursorShown() noexcept;

// For WM_SETCURSOR: while busy, sets the wait cursor and returns true (the message is answered);
// otherwise returns false and the window shows its own cursor.
bool applyBusyCursor() noexcept;

}  // namespace winapp
