/*
 * Picks the first list entry that an edit which added text can be completed to.
 */
#include "frontend/StateCompletion.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace frontend {

std::optional<StateCompletion> completeStateEdit(std::string_view edited, std::size_t keptLength,
                                                 std::span<const std::string_view> entries) {
  // With 2 bytes kept, typing one letter over the highlight gives 3 and may complete; a Backspace
  // that removes just the highlight leaves 2 and does not.
  if (edited.empty() || edited.size() <= keptLength) {
    return std::nullopt;
  }
  const auto found = std::ranges::find_if(
      entries, [&](std::string_view entry) { return platform::startsWithIgnoringAsciiCase(entry, edited); });
  if (found == entries.end()) {
    return std::nullopt;
  }
  return StateCompletion{static_cast<std::size_t>(found - entries.begin()), edited.size()};
}

}  // namespace frontend
