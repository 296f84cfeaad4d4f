#pragma once

#include <string>

#include "engine/InstallationType.h"

namespace engine {

// What the main window shows, read at the moment of use.
class WindowInputs {
 public:
  virtual ~WindowInputs() = default;
  virtual InstallationType installationType() const = 0;
  // Item index of ComboUF (-1 when no list entry is selected) and the text it shows.
  virtual int stateIndex() const = 0;
  virtual std::string stateText() const = 0;
  // The text of EdtServidor, exactly as typed.
  virtual std::string serverAddress() const = 0;
};

}  // namespace engine
