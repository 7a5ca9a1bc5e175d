/*
 * Hands canvas requests on to the code that carries them out. Snapshots and video exports are
 * posted to the main thread, where their views must be used, while thumbnails and the loading of
 * the video libraries are called directly from the caller's thread. prepare_video() has to succeed
 * before export_video(), because the MP4 writer only looks up libraries that are already loaded.
 */
#include "platform/canvas/desktop_canvas_renderer.hpp"

#include <string>

#include "platform/canvas/canvas_snapshot.hpp"
#include "platform/canvas/canvas_video.hpp"
#include "platform/canvas/pixbuf_thumbnail.hpp"
#include "platform/canvas/video_libraries.hpp"
#include "platform/main_loop.hpp"

namespace velmar::platform {

namespace {

class DesktopCanvasRenderer final : public media::CanvasRenderer {
 public:
  void snapshot(const char* html, std::int32_t width, std::int32_t height, media::PictureCallback done,
                void* context) override {
    // Copied before returning: the caller's text may go at once.
    post_main([html = std::string(html), width, height, done, context]() mutable {
      start_canvas_snapshot(std::move(html), width, height, done, context);
    });
  }

  void thumbnail(const std::uint8_t* bytes, std::size_t length, std::uint32_t max_side, media::PictureCallback done,
                 void* context) override {
    pixbuf_thumbnail(bytes, length, max_side, done, context);
  }

  Result<Ok, NativeError> prepare_video() override {
    VELMAR_TRY_VOID(load_video_libraries());
    return Ok{};
  }

  void export_video(const media::VideoExport& request, media::ExportCallback done, void* context) override {
    // The request is copied into the closure, as the caller's may be gone when it runs.
    post_main([request, done, context] { start_canvas_video(request, done, context); });
  }
};

}  // namespace

std::shared_ptr<media::CanvasRenderer> make_desktop_canvas_renderer() {
  return std::make_shared<DesktopCanvasRenderer>();
}

}  // namespace velmar::platform
