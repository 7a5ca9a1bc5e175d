#pragma once
// The smallest main window: room for the editor at its narrowest usable
// width beside the left sidebar at its narrowest. The page hides the side
// regions before the editor when the window is narrower than they need.
namespace velmar::app {

inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 480;

}  // namespace velmar::app
