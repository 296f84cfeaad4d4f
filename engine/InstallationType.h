#pragma once

namespace engine {

// The installation type the operator chose: the item index of RadioGroup1 in the window, --local or
// --estadual in the terminal. Nothing is chosen at start.
enum class InstallationType { None = -1, Local = 0, Estadual = 1 };

}  // namespace engine
