#include "engine/RunFiles.h"

#include <array>
#include <exception>

namespace engine {

namespace {

std::array<textio::TextFile*, 6> inClosingOrder(RunFiles& files) {
  return {&files.script1, &files.script2, &files.log1, &files.log2, &files.script3, &files.log3};
}

}  // namespace

void RunFiles::closeAll() {
  for (textio::TextFile* file : inClosingOrder(*this)) {
    file->close();
  }
}

void RunFiles::closeAllQuietly() noexcept {
  for (textio::TextFile* file : inClosingOrder(*this)) {
    try {
      file->close();
    } catch (const std::exception&) {
      // The run already fails with an earlier error; this one would only hide it.
    }
  }
}

}  // namespace engine
