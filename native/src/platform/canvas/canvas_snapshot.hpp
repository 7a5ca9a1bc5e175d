#pragma once
// A still JPEG (quality 85) of canvas HTML drawn in an offscreen view with
// no scripts; the callback runs once on the main thread, with nothing when
// loading fails, the picture cannot be made, or `limit` passes first.
#include <chrono>
#include <string>

#include "media/canvas_renderer.hpp"

namespace velmar::platform {

inline constexpr std::chrono::milliseconds kSnapshotLimit{10'000};

// Main thread only; `html` is the caller's, without the policy prefix.
void start_canvas_snapshot(std::string html, int width, int height, media::PictureCallback done, void* context,
                           std::chrono::milliseconds limit = kSnapshotLimit);

}  // namespace velmar::platform
