#pragma once
// A canvas played in an offscreen view and captured at 30 frames a second
// into an MP4 at the chosen destination: the page's timing read by our own
// script (the page's scripts never run), every frame seeked, drawn and
// handed to the encoder, the narration laid under it as sound. The movie is
// written in a private folder beside the destination and renamed into
// place only when complete; that folder goes on every outcome, and the
// callback runs exactly once, on the main thread.
#include <chrono>

#include "media/canvas_renderer.hpp"

namespace velmar::platform {

inline constexpr std::chrono::seconds kVideoExportLimit{3600};

// Main thread only.
void start_canvas_video(const media::VideoExport& request, media::ExportCallback done, void* context,
                        std::chrono::milliseconds limit = kVideoExportLimit);

// Ends every export still running, as quitting must: each is stopped with
// kVideoExportStopped, its encoder lets go of the unfinished movie and its
// private folder is removed, waiting on the main context for at most
// `bound`. Run on the main thread, or by the owner of the main context once
// its loop has ended. False when some export was not cleaned up in time.
inline constexpr const char* kVideoExportStopped = "Video export stopped because Velmar is quitting.";
bool stop_canvas_videos(std::chrono::milliseconds bound);

// The script that reads the page's timing: cursor tracks become
// animations, every animation is paused at 0, and the movie's length in
// seconds is answered.
extern const char* const kTimingScript;

}  // namespace velmar::platform
