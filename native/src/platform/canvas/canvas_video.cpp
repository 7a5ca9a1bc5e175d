/*
 * Plays an HTML page frame by frame in an offscreen view and turns the pictures into an MP4. After
 * the load, kTimingScript gives the length and timing_read() opens the writer; then next_frame(),
 * capture() and frame_drawn() go round once for each frame, each started from the main loop by the
 * one before. After the last frame the writer's answer leads through encoded() to publish(), which
 * renames the movie into place. complete() can end the export between any two steps, so the
 * callbacks check `settled` before going on. Work under way holds the job through shared pointers,
 * while running_videos() holds weak ones.
 */
#include "platform/canvas/canvas_video.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fs/tree_removal.hpp"
#include "fs/write_kit.hpp"
#include "platform/canvas/mp4_writer.hpp"
#include "platform/canvas/offscreen_view.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::platform {

// A cursor without a start node sets out from (16, 16), and a track with no target or with bad
// times is skipped. An endless animation has no finite end, so it counts for its delay plus one
// round: delay 200 and duration 800 give 1000 ms, answered as 1 second. Ends are capped at 600000
// ms, the same bound as kMaxSeconds. A page without animations answers 0, which timing_read()
// accepts only when there is narration.
const char* const kTimingScript = R"JS((() => {
  for (const track of document.querySelectorAll('[data-movie-cursor]')) {
    const nodes = [...track.querySelectorAll('[data-movie-node]')];
    const named = (name) => nodes.find((n) => n.getAttribute('data-movie-node') === name);
    const target = named(track.getAttribute('data-movie-cursor'));
    const from = named(track.getAttribute('data-movie-from'));
    const pointer = track.querySelector('.movie-cursor');
    const delay = Number(track.getAttribute('data-movie-start'));
    const span = Number(track.getAttribute('data-movie-duration'));
    if (!target || !pointer || !Number.isFinite(delay) || !Number.isFinite(span) || delay < 0 || span <= 0 ||
        delay + span > 600000) continue;
    const box = track.getBoundingClientRect();
    const centre = (node) => {
      const r = node.getBoundingClientRect();
      return [r.left + r.width / 2 - box.left, r.top + r.height / 2 - box.top];
    };
    const [sx, sy] = from ? centre(from) : [16, 16];
    const [ex, ey] = centre(target);
    pointer.animate([{transform: `translate(${sx}px,${sy}px)`}, {transform: `translate(${ex}px,${ey}px)`}],
                    {duration: span, delay, fill: 'both'});
  }
  let length = 0;
  for (const a of document.getAnimations()) {
    const t = a.effect ? a.effect.getComputedTiming() : {};
    let end = t.endTime;
    if (!Number.isFinite(end)) end = (t.delay || 0) + (Number.isFinite(t.duration) ? t.duration : 0);
    if (Number.isFinite(end)) length = Math.max(length, Math.min(end, 600000));
    a.pause();
    a.currentTime = 0;
  }
  return length / 1000;
})())JS";

namespace {

constexpr double kMaxSeconds = 600;
constexpr const char* kMovieName = "video.mp4";

// Must be owned by a shared_ptr before any method runs, since complete() and the frame steps call
// shared_from_this().
struct VideoJob : std::enable_shared_from_this<VideoJob> {
  media::ExportCallback done = nullptr;
  void* context = nullptr;
  bool settled = false;
  OffscreenView view;
  std::filesystem::path destination;
  // Empty when there is no narration; the page's own timing then sets the duration.
  std::filesystem::path audio;
  // Kept open for the whole export, so that making, renaming and removing all act on this same
  // folder even if its path changes meanwhile.
  UniqueFd parent;        // the destination's folder
  std::string directory;  // the private folder's name in it
  UniqueFd private_dir;
  std::unique_ptr<Mp4Writer> writer;
  // Zero when no limit is pending, so complete() knows whether there is a source to remove.
  guint limit_source = 0;
  int width = 0;  // the movie's size
  int height = 0;
  // The next frame to capture, counted from 0; the movie is full when it reaches `frames`.
  int frame = 0;
  int frames = 0;
  double duration = 0;

  void complete(std::int32_t code, const std::string& message);
  void timing_read(double seconds);
  void next_frame();
  void capture();
  void frame_drawn(cairo_surface_t* snapshot);
  void encoded(const std::string& failure);
  void publish();
};

// Exports not yet cleaned up, for quitting to stop; main thread only.
std::vector<std::weak_ptr<VideoJob>>& running_videos() {
  static std::vector<std::weak_ptr<VideoJob>> running;
  return running;
}

// Entries whose job is already gone are swept out on the way.
void forget_video(const VideoJob* job) {
  auto& running = running_videos();
  std::erase_if(running, [job](const std::weak_ptr<VideoJob>& held) {
    auto live = held.lock();
    return !live || live.get() == job;
  });
}

// A settled export still counts here until its encoder has ended and its folder has been dealt
// with, because forget_video() runs only then.
bool videos_running() {
  std::erase_if(running_videos(), [](const std::weak_ptr<VideoJob>& held) { return held.expired(); });
  return !running_videos().empty();
}

using MovieHeld = std::shared_ptr<VideoJob>;
// A boxed reference for a C callback, deleted once by drop_movie() or by the unique_ptr that takes
// it over.
MovieHeld* hold_movie(const MovieHeld& job) { return new MovieHeld(job); }
void drop_movie(gpointer data, GClosure* = nullptr) { delete static_cast<MovieHeld*>(data); }

// The only way an export ends. The private folder is removed once the
// encoder has let go of its file; then the caller hears the outcome.
void VideoJob::complete(std::int32_t code, const std::string& message) {
  if (settled) return;
  // Set before anything else, so that whatever the steps below set off cannot end the export a
  // second time.
  settled = true;
  release_offscreen_view(view);
  if (limit_source) g_source_remove(limit_source);
  limit_source = 0;
  // Owns the job, which must outlive the encoder's last use of the private folder.
  auto finish = [job = shared_from_this(), code, message] {
    // After publish() the movie has already been renamed away, so only the emptied folder goes.
    if (!job->directory.empty()) (void)remove_tree_at(job->parent.get(), job->directory, "Remove video export folder");
    job->private_dir.reset();
    forget_video(job.get());
    job->done(job->context, code, message.c_str());
    // The writer may still keep the callback given to finish(), which owns this job. Dropping the
    // writer breaks that circle.
    job->writer.reset();
  };
  // With a writer the outcome comes later through the main loop. Without one it is told at once,
  // which can be before start_canvas_video() returns.
  if (writer)
    writer->stop(std::move(finish));
  else
    finish();
}

void VideoJob::timing_read(double seconds) {
  if (settled) return;
  // Narration decides the length: the duration from the request stands and the page's answer is
  // ignored.
  if (audio.empty()) duration = seconds;
  if (!std::isfinite(duration) || duration <= 0 || duration > kMaxSeconds)
    return complete(-1, "This creation has no timed animation or narration to export.");
  // Rounded up so that the last part of a frame is still shown: 2.05 seconds at 30 frames a second
  // is 61.5, so 62 frames.
  frames = static_cast<int>(std::ceil(duration * kFramesPerSecond));
  std::string failure;
  // Opened by name inside the folder only this process can enter.
  const std::string path = "/proc/self/fd/" + std::to_string(private_dir.get()) + "/" + kMovieName;
  writer = Mp4Writer::open({path, width, height, audio, duration}, failure);
  if (!writer) return complete(-1, failure);
  next_frame();
}

void VideoJob::next_frame() {
  if (settled) return;
  // Every frame has been queued, though perhaps not yet encoded; encoded() is called once the file
  // is closed.
  if (frame >= frames) {
    return writer->finish([job = shared_from_this()](std::string failure) { job->encoded(failure); });
  }
  // Asked before ready(): an encoder that stopped with a full queue would otherwise be polled
  // until the time limit.
  if (!writer->writing()) {
    const std::string why = writer->failure();
    return complete(-1, why.empty() ? "Video encoding stopped unexpectedly." : why);
  }
  if (!writer->ready()) {
    // A full encoder is asked again shortly; no frame is dropped.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
          (*static_cast<MovieHeld*>(data))->next_frame();
          return G_SOURCE_REMOVE;
        },
        hold_movie(shared_from_this()), [](gpointer data) { drop_movie(data); });
    return;
  }
  capture();
}

// Seeks every animation to the frame's time in milliseconds, then takes the picture: frame 45 at
// 30 frames a second is 45 * 1000 / 30 = 1500 ms. The animations stay paused, so however long a
// capture takes, the movie's timing is unchanged.
void VideoJob::capture() {
  char script[128];
  std::snprintf(script, sizeof script,
                "for (const a of document.getAnimations()) { a.pause(); a.currentTime = %.6f; }",
                frame * 1000.0 / kFramesPerSecond);
  webkit_web_view_evaluate_javascript(
      view.view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The box belongs to this callback until it is released to the snapshot's callback below,
        // so the early returns free it.
        std::unique_ptr<MovieHeld> job(static_cast<MovieHeld*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          g_error_free(error);
          return (*job)->complete(-1, "Canvas animation could not be rendered.");
        }
        // The export may have been stopped while the script ran, and its view released with it.
        if ((*job)->settled) return;
        // Asked for only after the script has answered, so the picture shows the new time and not
        // the previous frame.
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(source), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* view, GAsyncResult* shot, gpointer held) {
              std::unique_ptr<MovieHeld> owner(static_cast<MovieHeld*>(held));
              cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), shot, nullptr);
              (*owner)->frame_drawn(surface);
              if (surface) cairo_surface_destroy(surface);
            },
            job.release());
      },
      hold_movie(shared_from_this()));
}

// The snapshot stays the caller's to destroy, on every path. The page may be laid out at another
// size than the movie, so it is first flattened to the movie's size.
void VideoJob::frame_drawn(cairo_surface_t* snapshot) {
  if (settled) return;
  if (!snapshot) return complete(-1, "Canvas video frame capture failed.");
  cairo_surface_t* flat = flatten_snapshot(snapshot, width, height);
  if (!flat) return complete(-1, "Video frame drawing failed.");
  Mp4Frame out;
  out.stride = cairo_image_surface_get_stride(flat);
  const unsigned char* pixels = cairo_image_surface_get_data(flat);
  try {
    // Copied because the encoder's thread reads the pixels after the surface is gone. At 4 bytes a
    // pixel, 1280 by 720 has a stride of 5120 and takes 5120 * 720 = 3686400 bytes. The stride is
    // widened first so that the product is not computed in int.
    out.pixels.assign(pixels, pixels + static_cast<std::size_t>(out.stride) * height);
  } catch (const std::bad_alloc&) {
    // Caught here because an exception must not pass through the C callback that called this.
    cairo_surface_destroy(flat);
    return complete(-1, "Video frame memory could not be allocated.");
  }
  cairo_surface_destroy(flat);
  if (!writer->append(std::move(out))) {
    // The encoder's own reason, when it stopped by itself meanwhile.
    const std::string why = writer->failure();
    return complete(-1, why.empty() ? "Video frame encoding failed." : why);
  }
  // Counted only once the writer has taken the frame, so `frame` is also the number handed over.
  ++frame;
  // Goes back through the main loop at idle priority. Other events get their turn between frames,
  // and the call stack does not grow with the movie.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<MovieHeld*>(data))->next_frame();
        return G_SOURCE_REMOVE;
      },
      hold_movie(shared_from_this()), [](gpointer data) { drop_movie(data); });
}

void VideoJob::encoded(const std::string& failure) {
  if (settled) return;
  if (!failure.empty()) return complete(-1, failure);
  publish();
}

// 0600, flushed, then renamed over the chosen file (which the user agreed
// to replace in the dialog), and the folder flushed.
void VideoJob::publish() {
  if (::fchmodat(private_dir.get(), kMovieName, 0600, 0) != 0)
    return complete(-1, "The MP4 file permissions could not be set.");
  // Opened again because the encoder has closed its own descriptor, and fsync needs one.
  UniqueFd movie(::openat(private_dir.get(), kMovieName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  const std::string name = destination.filename().string();
  // Flushed before the rename, so that the chosen name does not come to stand for a movie whose
  // data is not yet on disk. A destination that names no file is refused as well.
  if (!movie || ::fsync(movie.get()) != 0 || name.empty() ||
      ::renameat(private_dir.get(), kMovieName, parent.get(), name.c_str()) != 0)
    return complete(-1, "The MP4 could not be saved to the chosen destination.");
  (void)sync_directory_fd(parent.get(), destination.parent_path());
  // Success is code 1 with the path as its message; failures are -1 with a reason.
  complete(1, destination.string());
}

void movie_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  const MovieHeld& job = *static_cast<MovieHeld*>(data);
  if (event != WEBKIT_LOAD_FINISHED || job->settled) return;
  webkit_web_view_evaluate_javascript(
      view, kTimingScript, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer held) {
        std::unique_ptr<MovieHeld> owner(static_cast<MovieHeld*>(held));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // An error gives no value, so this one test covers both a failed script and an answer that
        // is not a number.
        const bool number = value && jsc_value_is_number(value);
        const double seconds = number ? jsc_value_to_double(value) : 0;
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        if (!number) return (*owner)->complete(-1, "Canvas timing could not be read.");
        (*owner)->timing_read(seconds);
      },
      hold_movie(job));
}

gboolean movie_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  (*static_cast<MovieHeld*>(data))->complete(-1, "Canvas could not be loaded for export.");
  return FALSE;
}

// ".velmar-video-<UUID>" (upper case) made 0700 in the destination's folder.
bool make_private_folder(VideoJob& job) {
  job.parent = UniqueFd(::open(job.destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!job.parent) return false;
  gchar* uuid = g_uuid_string_random();
  gchar* upper = g_ascii_strup(uuid, -1);
  const std::string name = std::string(".velmar-video-") + upper;
  g_free(upper);
  g_free(uuid);
  // Fails if the name already exists, so a folder made by something else is never taken over.
  if (::mkdirat(job.parent.get(), name.c_str(), 0700) != 0) return false;
  // Set only once the folder exists, since complete() removes whatever is named here.
  job.directory = name;
  job.private_dir = UniqueFd(::openat(job.parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // The umask may have taken bits away, never added them; made exact.
  return job.private_dir && ::fchmod(job.private_dir.get(), 0700) == 0;
}

}  // namespace

void start_canvas_video(const media::VideoExport& request, media::ExportCallback done, void* context,
                        std::chrono::milliseconds limit) {
  auto job = std::make_shared<VideoJob>();
  // Listed before the first step that can fail, so that quitting can stop the export at any stage.
  running_videos().push_back(job);
  job->done = done;
  job->context = context;
  job->destination = request.destination;
  job->audio = request.audio;
  job->duration = request.duration;
  job->width = request.output_width;
  job->height = request.output_height;
  if (!make_private_folder(*job)) return job->complete(-1, "A temporary export directory could not be created.");
  // One limit covers the whole export, from loading the view to saving the movie.
  job->limit_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        auto& held = *static_cast<MovieHeld*>(data);
        // This source removes itself by its return value; cleared first so that complete() does
        // not remove it too.
        held->limit_source = 0;
        held->complete(-1, "Video export timed out.");
        return G_SOURCE_REMOVE;
      },
      hold_movie(job), [](gpointer data) { drop_movie(data); });
  // Text that is not UTF-8 leaves the page without a body.
  std::string page = std::string(media::kMoviePrefix) + (is_valid_utf8(request.html) ? request.html : std::string());
  make_offscreen_view(request.width, request.height, CanvasScripts::OursOnly,
                      [job, page = std::move(page)](OffscreenView view) {
                        // The export ended while the view was being made; the job never held this
                        // view, so it is released here.
                        if (job->settled) return release_offscreen_view(view);
                        if (!view.view) return job->complete(-1, "Canvas could not be loaded for export.");
                        job->view = view;
                        g_signal_connect_data(view.view, "load-changed", G_CALLBACK(movie_load_changed), hold_movie(job), drop_movie,
                                              GConnectFlags{});
                        g_signal_connect_data(view.view, "load-failed", G_CALLBACK(movie_load_failed), hold_movie(job), drop_movie,
                                              GConnectFlags{});
                        webkit_web_view_load_html(view.view, page.c_str(), nullptr);
                      });
}

bool stop_canvas_videos(std::chrono::milliseconds bound) {
  // Also those a request still on its way starts while this waits.
  const auto stop_all = [] {
    // A copy, because complete() on an export without a writer takes it off the list at once, in
    // the middle of this loop.
    const auto running = running_videos();
    for (const auto& held : running)
      if (auto job = held.lock()) job->complete(-1, kVideoExportStopped);
  };
  stop_all();
  // An encoder ends its thread and closes the file by posting back here;
  // a timer wakes the wait when one does not in time.
  bool late = false;
  const guint timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(bound.count()),
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  // Each round sleeps until the main context has something to do. An encoder's last post or the
  // timer wakes it.
  while (!late && videos_running()) {
    g_main_context_iteration(nullptr, TRUE);
    stop_all();
  }
  // The timer points at `late` on this stack, so it must be gone before returning. Once it has
  // fired it has already removed itself.
  if (!late) g_source_remove(timer);
  return !videos_running();
}

}  // namespace velmar::platform
