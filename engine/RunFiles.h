#pragma once

#include "textio/TextFile.h"

namespace engine {

// The six text files of one update run, declared in the order they are closed in at its end.
struct RunFiles {
  textio::TextFile script1;
  textio::TextFile script2;
  textio::TextFile log1;
  textio::TextFile log2;
  textio::TextFile script3;
  textio::TextFile log3;

  // Closes them in order; files that were never opened are passed over. The first failure is thrown.
  void closeAll();
  // The same on the way out of a failed run: every file gets its close, and a closing error is dropped
  // so that the error that ended the run is the one reported.
  void closeAllQuietly() noexcept;
};

}  // namespace engine
