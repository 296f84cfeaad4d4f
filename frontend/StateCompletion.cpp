#include "frontend/StateCompletion.h"

#include <algorithm>

namespace frontend {

namespace {

bool beginsWithIgnoringCase(std::string_view entry, std::string_view beginning) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int{c}; };
  return entry.size() >= beginning.size() &&
         std::ranges::equal(entry.substr(0, beginning.size()), beginning,
                            [&](unsigned char a, unsigned char b) { return lower(a) == lower(b); });
}

}  // namespace

std::optional<StateCompletion> completeStateEdit(std::string_view edited, std::size_t keptLength,
                                                 std::span<const std::string_view> entries) {
  if (edited.empty() || edited.size() <= keptLength) {
    return std::nullopt;
  }
  const auto found = std::ranges::find_if(
      entries, [&](std::string_view entry) { return beginsWithIgnoringCase(entry, edited); });
  if (found == entries.end()) {
    return std::nullopt;
  }
  return StateCompletion{static_cast<std::size_t>(found - entries.begin()), edited.size()};
}

}  // namespace frontend
