#pragma once

#include <chrono>
#include <thread>

#include "frontend/QueuedWindowThread.h"

namespace frontendtest {

// Waits, without taking the window thread's messages, until a call of runAndWait from another thread
// waits in the window thread's queue; false when none came within 20 s (it was refused at its entry,
// or never made).
inline bool callWaitsInQueue(const frontend::QueuedWindowThread& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (window.waitingCalls() == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace frontendtest
