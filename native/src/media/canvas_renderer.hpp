#pragma once
// The offscreen renderer of canvas HTML and the image thumbnailer, as the
// media commands reach them. The desktop's implementation (an offscreen web
// view, gdk-pixbuf, FFmpeg) is registered by the app; tests register fakes.
// Answers come back through plain callbacks that receive the caller's
// context first and are called exactly once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"

namespace velmar::media {

// A picture (JPEG or PNG) or, on failure, a null pointer and 0. The bytes
// are the callee's and valid only during the call.
using PictureCallback = void (*)(void* context, const std::uint8_t* bytes, std::size_t length);
// 1 with the saved file's path, 0 when dismissed, -1 with the reason.
// `message` is never null and valid only during the call.
using ExportCallback = void (*)(void* context, std::int32_t code, const char* message);

struct VideoExport {
  std::string html;  // without NUL bytes
  std::filesystem::path destination;
  std::filesystem::path audio;  // the narration WAV; empty for none
  std::int32_t width = 0;       // the view's size
  std::int32_t height = 0;
  std::int32_t output_width = 0;  // the movie's size
  std::int32_t output_height = 0;
  double duration = 0;  // the narration's length in seconds; 0 without
};

class CanvasRenderer {
 public:
  virtual ~CanvasRenderer() = default;
  // Returns at once. Renders `html` (NUL-terminated UTF-8) behind the fixed
  // policy prefix in a view of width x height and calls `done` on the main
  // thread with a JPEG, or with nothing after a failure or 10 s.
  virtual void snapshot(const char* html, std::int32_t width, std::int32_t height, PictureCallback done,
                        void* context) = 0;
  // Synchronous, on any thread: a PNG whose longer side is at most
  // `max_side` (clamped to 144..1000), made from the whole image with its
  // orientation applied; `done` is called before it returns.
  virtual void thumbnail(const std::uint8_t* bytes, std::size_t length, std::uint32_t max_side, PictureCallback done,
                         void* context) = 0;
  // Blocking, on the blocking pool: makes ready what encoding a movie needs
  // (the video libraries), so that no export's main-thread work loads it.
  // An export starts only after it succeeded; its failure is the export's.
  virtual Result<Ok, NativeError> prepare_video() = 0;
  // Returns at once. Plays the page at 30 frames a second into an MP4 at
  // `destination`, never leaving a partial file there; `done` is called on
  // the main thread with 1 or -1 (the destination is already chosen).
  virtual void export_video(const VideoExport& request, ExportCallback done, void* context) = 0;
};

// The renderer and the clock the preview's time limit runs on.
struct CanvasRendering {
  std::shared_ptr<CanvasRenderer> renderer;
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
};

// The page prefixes: nothing can be fetched, styles are inline, images are
// `data:` URLs, and the movie's page runs no scripts of its own.
inline constexpr const char* kSnapshotPrefix =
    "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; img-src data:; form-action 'none'; base-uri 'none'\">";
inline constexpr const char* kMoviePrefix =
    "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "script-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'none'; base-uri 'none'\">";

// The largest picture a preview or thumbnail may deliver.
inline constexpr std::size_t kMaxPictureBytes = 4'194'304;

}  // namespace velmar::media
