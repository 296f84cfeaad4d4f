#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "frontend/QueuedWindowThread.h"

// What the tests of the window threads share, on every toolkit.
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

// The end of a run as the window thread takes it (EngineThread::startRun's finished).
struct RunEnd {
  bool reached = false;
  std::string error;  // "refused: " and its text for frontend::CallsRefused, else the error's text

  std::function<void(std::exception_ptr)> finished() {
    return [this](std::exception_ptr ended) {
      reached = true;
      if (!ended) {
        return;
      }
      try {
        std::rethrow_exception(ended);
      } catch (const frontend::CallsRefused& e) {
        error = std::string("refused: ") + e.what();
      } catch (const std::exception& e) {
        error = e.what();
      }
    };
  }
};

}  // namespace frontendtest
