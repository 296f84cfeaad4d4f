#pragma once

#include <exception>
#include <string>

#include "engine/UpdateEngine.h"

namespace enginetest {

// The text of the exception of type Error that a run ends with, or what happened instead.
template <class Error>
std::string runErrorOf(engine::UpdateEngine& engine) {
  try {
    engine.Run();
  } catch (const Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("another kind of error: ") + e.what();
  }
  return "no error";
}

}  // namespace enginetest
