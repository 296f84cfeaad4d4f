#pragma once

#include <functional>

#include "winapp/Win32WindowThread.h"

namespace winapp {

// On the window thread, for WM_ENDSESSION while a run works: the session ends once this returns, so it
// holds the session until the run has ended. The window thread refuses calls from now on, so the run
// stops at its next call to the window (the caller has asked it to stop after its statement too) and
// closes its logs on the way out, with every record written. Inside a call of the run (a box of it open
// below this message) the run goes on only once this returns: the thread's boxes are closed and it
// returns at once. Otherwise it takes the thread's messages until runEnded() holds after one of them, or
// until WM_QUIT, which it posts again for the loop outside.
void holdSessionEnd(Win32WindowThread& windowThread, const std::function<bool()>& runEnded);

}  // namespace winapp
