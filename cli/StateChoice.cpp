/*
 * Looks up the operator's value in engine::kStateEntries, ignoring case, and hands back the entry
 * with its index.
 */
#include "cli/StateChoice.h"

#include <algorithm>
#include <cctype>

#include "engine/StateTable.h"

namespace cli {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Taken as unsigned char because std::tolower is undefined for negative values.
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

StateChoice chooseState(const std::optional<std::string>& value) {
  if (!value) {
    return {};
  }
  const std::string_view wanted = *value;
  // The first match in table order wins.
  for (std::size_t i = 0; i < engine::kStateEntries.size(); ++i) {
    const std::string_view entry = engine::kStateEntries[i];
    // Exactly two characters may match an entry's start; three or more must equal the whole entry.
    if (equalIgnoringCase(entry, wanted) ||
        (wanted.size() == 2 && equalIgnoringCase(entry.substr(0, 2), wanted))) {
      return {static_cast<int>(i), std::string(entry)};
    }
  }
  // Index -1 marks no match, with the text kept as typed.
  return {-1, *value};
}

}  // namespace cli
