#pragma once

#include <string>
#include <utility>

#include "textio/TextFile.h"

namespace engine {

// Reads a script as a pass reads it (the same line rules, byte 26 and the first byte order mark
// included) and hands each line to `visit` with its number, counting from 1. A file that cannot be read
// throws textio::IoError, as the pass would meet it.
template <class Visit>
void forEachScriptLine(const std::string& scriptFile, Visit&& visit) {
  textio::TextFile script;
  script.bind(scriptFile);
  script.openForReading();
  for (long number = 1; !script.atEnd(); ++number) {
    const std::string line = script.readLine();
    std::forward<Visit>(visit)(number, line);
  }
  script.close();
}

}  // namespace engine
