#pragma once
// The smallest page in the main window: room for the editor at its narrowest
// usable width beside the left sidebar at its narrowest. The page hides the
// side regions before the editor when the window is narrower than they need.
// The window's own smallest size adds its menu bar.
namespace velmar::app {

inline constexpr int kMinPageWidth = 640;
inline constexpr int kMinPageHeight = 480;

}  // namespace velmar::app
