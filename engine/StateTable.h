#pragma once

#include <array>
#include <string_view>

namespace engine {

// The entries of the state choice, in the order the window lists them. Characters 6 and 7 (counting
// from 1) of an entry are the state's database code; the last entry is empty and names database "pop".
inline constexpr std::array<std::string_view, 28> kStateEntries = {
    "AC - 68", "AL - 82", "AM - 96", "AP - 92", "BA - 71", "CE - 88", "DF - 61",
    "ES - 27", "GO - 62", "MA - 98", "MG - 65", "MS - 84", "MT - 31", "PA - 41",
    "PB - 83", "PE - 91", "PI - 81", "PR - 86", "RJ - 21", "RN - 84", "RO - 51",
    "RR - 69", "RS - 95", "SC - 48", "SE - 79", "SP - 11", "TO - 63", ""};

}  // namespace engine
