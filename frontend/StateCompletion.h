#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace frontend {

// The state choice's completion, decided the same way by every window.
//
// An edit of the field completes only when it added text (typed a key, pasted, dropped text): then the
// text is the beginning of the first entry that begins so, ignoring the case of ASCII letters, the whole
// entry is shown and selected, and the part after what was typed is highlighted. An edit that only took
// text away (Backspace, Delete, a cut, an undo) or text that begins no entry selects no entry and leaves
// the field as the operator made it; completing after a deletion would put back at once what the
// operator has just taken away.
struct StateCompletion {
  std::size_t entry = 0;        // the index of the entry completed to
  std::size_t typedLength = 0;  // bytes typed; the entry's bytes from here to its end are highlighted
};

// The completion for an edit that left the field holding `edited`, when before the edit it held
// `keptLength` bytes outside its highlighted part (what the edit could keep: typing over a highlight
// replaces it). Nothing when the edit completes nothing. UTF-8 throughout.
std::optional<StateCompletion> completeStateEdit(std::string_view edited, std::size_t keptLength,
                                                 std::span<const std::string_view> entries);

}  // namespace frontend
