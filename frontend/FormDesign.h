#pragma once

namespace frontend {

// The form's design data that every window lays itself out by, in pixels at 96 dpi.

// The main window's place and outer size (frame and caption included).
struct DesignedRect {
  int left, top, width, height;
};
inline constexpr DesignedRect kMainWindowRect{199, 212, 521, 306};

// The wait window, and its "Aguarde..." label at its top left, not sized to its text.
inline constexpr int kWaitWindowWidth = 100;
inline constexpr int kWaitWindowHeight = 16;
inline constexpr int kWaitLabelWidth = 98;
inline constexpr int kWaitLabelHeight = 13;

// One row of the state choice's list.
inline constexpr int kStateItemHeight = 13;

}  // namespace frontend
