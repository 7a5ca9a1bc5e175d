#pragma once
// Camera and microphone requests of pages: the user is asked each time,
// in the window of the page that asks, and the answer is never remembered.
#include <webkit2/webkit2.h>

#include <string>

namespace velmar::platform {

// The question asked for a page at `host` wanting the camera, the
// microphone or both.
std::string media_capture_question(const std::string& host, bool camera, bool microphone);

// Has the view's media requests asked of the user; other permission
// requests keep the engine's answer (refused).
void prompt_media_capture(WebKitWebView* view);

}  // namespace velmar::platform
