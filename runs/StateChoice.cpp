/*
 * Looks a typed state up in the engine's table from the start, so the first match wins, and
 * otherwise returns the typed text with index -1.
 */
#include "runs/StateChoice.h"

#include <algorithm>

#include "engine/StateTable.h"
#include "platform/AsciiCase.h"

namespace runs {

StateChoice chooseState(const std::optional<std::string>& value) {
  if (!value) {
    return {};
  }
  const std::string_view wanted = *value;
  for (std::size_t i = 0; i < engine::kStateEntries.size(); ++i) {
    const std::string_view entry = engine::kStateEntries[i];
    // Only a value of exactly two characters is compared with an entry's beginning.
    if (platform::equalIgnoringAsciiCase(entry, wanted) ||
        (wanted.size() == 2 && platform::equalIgnoringAsciiCase(entry.substr(0, 2), wanted))) {
      return {static_cast<int>(i), std::string(entry)};
    }
  }
  return {-1, *value};
}

}  // namespace runs
