#pragma once
// A canvas renderer that answers as a test tells it: what it was asked, and
// a scripted answer given at once, later, or never.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/canvas_renderer.hpp"

namespace velmar::test {

class FakeCanvasRenderer final : public media::CanvasRenderer {
 public:
  struct Snapshot {
    std::string html;
    std::int32_t width, height;
    media::PictureCallback done;
    void* context;
  };
  struct Export {
    media::VideoExport request;
    media::ExportCallback done;
    void* context;
  };

  // Answers of the next calls; none: the call is kept for the test.
  std::optional<std::optional<std::string>> picture;  // inner none: no picture
  std::optional<std::pair<std::int32_t, std::string>> finished;
  std::string thumbnail_bytes;
  // Runs inside each thumbnail before it answers (a test may hold it there).
  std::function<void()> while_thumbnailing;
  // What preparing a movie answers; none: it succeeds.
  std::optional<NativeError> preparation_failure;
  // Whether the calling thread is one of the blocking pool's.
  std::function<bool()> on_blocking_pool = [] { return false; };

  void snapshot(const char* html, std::int32_t width, std::int32_t height, media::PictureCallback done,
                void* context) override {
    std::lock_guard guard(lock);
    if (!picture) return snapshots.push_back({html, width, height, done, context});
    // Recorded before the answer: the answer lets the case go on and look.
    snapshots.push_back({html, width, height, nullptr, nullptr});
    const auto& p = *picture;
    done(context, p ? reinterpret_cast<const std::uint8_t*>(p->data()) : nullptr, p ? p->size() : 0);
  }
  void thumbnail(const std::uint8_t*, std::size_t, std::uint32_t max_side, media::PictureCallback done,
                 void* context) override {
    {
      std::lock_guard guard(lock);
      sides.push_back(max_side);
    }
    if (while_thumbnailing) while_thumbnailing();
    done(context, thumbnail_bytes.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(thumbnail_bytes.data()),
         thumbnail_bytes.size());
  }
  Result<Ok, NativeError> prepare_video() override {
    std::lock_guard guard(lock);
    preparations.push_back({on_blocking_pool(), exports.size()});
    if (preparation_failure) return fail(*preparation_failure);
    return Ok{};
  }
  void export_video(const media::VideoExport& request, media::ExportCallback done, void* context) override {
    std::lock_guard guard(lock);
    if (finished) {
      exports.push_back({request, nullptr, nullptr});
      return done(context, finished->first, finished->second.c_str());
    }
    exports.push_back({request, done, context});
  }

  std::mutex lock;
  std::vector<Snapshot> snapshots;
  std::vector<Export> exports;
  std::vector<std::uint32_t> sides;
  struct Preparation {
    bool on_blocking_pool;
    std::size_t exports_before;  // exports started before it
  };
  std::vector<Preparation> preparations;
};

}  // namespace velmar::test
