/*
 * Checks an SSL mode by exact comparison with a fixed list and builds the message from that same
 * list, so the two cannot disagree.
 */
#include "engine/EngineSettings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace engine {

std::string sslModeProblem(const std::string& mode) {
  constexpr std::string_view kModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  if (mode.empty() || std::ranges::find(kModes, mode) != std::end(kModes)) {
    return {};
  }
  std::string text = "StateSslMode \"" + mode + "\" is not an SSL mode: use ";
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    // Gives "disable, allow, ... verify-ca or verify-full".
    text += i == 0 ? "" : i + 1 == std::size(kModes) ? " or " : ", ";
    text += kModes[i];
  }
  return text;
}

}  // namespace engine
