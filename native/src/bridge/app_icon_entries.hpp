#pragma once
// The application-icon area of the service bridge: the icon the desktop
// shows for a path, as base64 of a 64 by 64 RGBA PNG, or "error: " and a
// message. The drawing runs on the main thread; the caller blocks until it
// is done, or at most a time limit, so it must never be something the main
// thread waits for.
#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

char* velmar_app_icon_png_base64(const char* path);
void velmar_app_icon_free(char* text);

#ifdef __cplusplus
}

#include <chrono>

namespace velmar::bridge {

// How long a caller off the main thread waits for the drawing; a main
// thread that is busy longer (or has stopped) answers "no data".
inline constexpr std::chrono::milliseconds kAppIconDrawingLimit{10000};

// The entry with its own limit, so tests need not wait the full one.
char* app_icon_png_base64_within(const char* path, std::chrono::milliseconds limit);

struct AppIconEntries {
  decltype(&velmar_app_icon_png_base64) png_base64 = nullptr;
  decltype(&velmar_app_icon_free) release = nullptr;
};

}  // namespace velmar::bridge
#endif
