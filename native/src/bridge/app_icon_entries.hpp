#pragma once
// The application-icon area of the service bridge: the icon the desktop
// shows for a path, as base64 of a 64 by 64 RGBA PNG, or "error: " and a
// message. The drawing runs on the main thread; the caller blocks until it
// is done, so it must never be something the main thread waits for.
#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

char* velmar_app_icon_png_base64(const char* path);
void velmar_app_icon_free(char* text);

#ifdef __cplusplus
}

namespace velmar::bridge {

struct AppIconEntries {
  decltype(&velmar_app_icon_png_base64) png_base64 = nullptr;
  decltype(&velmar_app_icon_free) release = nullptr;
};

}  // namespace velmar::bridge
#endif
