#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runs {

// What the state choice shows when --uf stands for it: the item index (-1 when no entry is selected)
// and the text shown.
struct StateChoice {
  int index = -1;
  std::string text;
};

// The first state entry whose text equals `value`, or whose first two letters equal it, ignoring case
// ("sp", "SP - 11"); "" picks the empty last entry. Anything else selects nothing and stays shown as
// typed, as an unmatched text in the window's state box would. No --uf at all selects nothing.
StateChoice chooseState(const std::optional<std::string>& value);

}  // namespace runs
