// The canvas renderer beside the programs a user would reach for, in
// alternating rounds of one run: a thumbnail of a 4096x4096 PNG beside
// ImageMagick's `convert -thumbnail 144x144`, and a 5 s canvas exported as
// a 720p movie beside the ffmpeg program encoding the same frames with
// libx264 at the same preset (its default, as ours), once with its own
// choice of threads and once with one; each movie's thread count is shown.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "bench_gtk.hpp"
#include "bench_peers.hpp"
#include "platform/canvas/canvas_video.hpp"
#include "platform/canvas/pixbuf_thumbnail.hpp"
#include "platform/canvas/video_libraries.hpp"

namespace {
using namespace velmar;
namespace fs = std::filesystem;

constexpr const char* kName = "velmar-canvas-bench";
constexpr int kThumbnailRounds = 7;
constexpr int kVideoRounds = 5;
constexpr int kSide = 4096;
constexpr int kWidth = 1280, kHeight = 720;

[[noreturn]] void fail(const char* what) { bench::fail(kName, what); }

// A photograph-like picture: smooth colour with a little noise, so it
// neither compresses to nothing nor is pure noise.
void write_picture(const fs::path& path) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSide, kSide);
  if (!picture) fail("no memory for the picture");
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  std::uint64_t seed = 1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const int noise = static_cast<int>(seed >> 60) - 8;
      guchar* p = pixels + static_cast<std::size_t>(y) * stride + x * 3;
      p[0] = static_cast<guchar>(std::clamp(x / 16 + noise, 0, 255));
      p[1] = static_cast<guchar>(std::clamp(y / 16 + noise, 0, 255));
      p[2] = static_cast<guchar>(std::clamp(((x + y) / 32) % 256 + noise, 0, 255));
    }
  if (!gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr)) fail("the picture could not be written");
  g_object_unref(picture);
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Ours as the app uses it: the file's bytes in, a PNG's bytes out, written.
void our_thumbnail(const fs::path& picture, const fs::path& out) {
  const auto bytes = read_all(picture);
  bool made = false;
  struct Result {
    const fs::path* out;
    bool* made;
  } result{&out, &made};
  platform::pixbuf_thumbnail(
      bytes.data(), bytes.size(), 144,
      [](void* context, const std::uint8_t* png, std::size_t length) {
        auto& r = *static_cast<Result*>(context);
        if (!png) return;
        std::ofstream(*r.out, std::ios::binary).write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(length));
        *r.made = true;
      },
      &result);
  if (!made) fail("the thumbnail failed");
}

// The distribution's ImageMagick: a stand-in of that name may come first
// on the path.
std::string convert_program() { return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

// Boxes and a gradient in motion for five seconds.
constexpr const char* kCanvas =
    "<style>html,body{margin:0;width:1280px;height:720px;overflow:hidden;"
    "background:linear-gradient(135deg,#1e3c72,#2a5298,#e0eafc)}"
    "@keyframes m{from{transform:translate(0,0) rotate(0)}to{transform:translate(1000px,500px) rotate(720deg)}}"
    "@keyframes c{from{background:#e02020}to{background:#20e060}}"
    ".b{position:absolute;width:120px;height:120px;border-radius:24px;animation:m 5s linear,c 5s linear}"
    "h1{position:absolute;left:80px;top:300px;font:bold 64px sans-serif;color:#fff;animation:m 5s ease-in-out reverse}"
    "</style><div class=b style=left:20px;top:20px></div><div class=b style=left:200px;top:40px></div>"
    "<div class=b style=left:400px;top:10px></div><h1>Planting the north bed</h1>";

void export_movie(const fs::path& destination) {
  struct Ended {
    bool done = false;
    std::int32_t code = 0;
    std::string message;
  } ended;
  media::VideoExport request;
  request.html = kCanvas;
  request.destination = destination;
  request.width = request.output_width = kWidth;
  request.height = request.output_height = kHeight;
  platform::start_canvas_video(
      request,
      [](void* context, std::int32_t code, const char* message) {
        auto& e = *static_cast<Ended*>(context);
        e.done = true;
        e.code = code;
        e.message = message ? message : "";
      },
      &ended);
  if (!bench::run_until([&] { return ended.done; }, std::chrono::seconds(600))) fail("the export did not end");
  if (ended.code != 1) {
    std::fprintf(stderr, "%s: export failed: %s\n", kName, ended.message.c_str());
    std::exit(1);
  }
}

std::vector<std::string> ffmpeg_encode(const fs::path& frames, const fs::path& out, const char* threads) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight), "-r", "30", "-i",
                                   frames.string(), "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p",
                                   "-movflags", "+faststart"};
  if (threads) args.insert(args.end(), {"-threads", threads});
  args.push_back(out.string());
  return args;
}

// The thread count libx264 recorded in the movie's settings text.
std::string x264_threads(const fs::path& movie) {
  const auto bytes = read_all(movie);
  const std::string text(bytes.begin(), bytes.end());
  const auto at = text.find(" threads=");
  return at == std::string::npos ? "?" : text.substr(at + 9, text.find(' ', at + 9) - at - 9);
}

}  // namespace

int main(int argc, char** argv) {
  g_setenv("GDK_BACKEND", "x11", FALSE);
  if (!gtk_init_check(&argc, &argv)) fail("no display");
  g_autofree char* made = g_dir_make_tmp("velmar-canvas-bench-XXXXXX", nullptr);
  if (!made) fail("no temporary folder");
  const fs::path dir = made;

  const fs::path picture = dir / "picture.png";
  write_picture(picture);
  const std::string convert = convert_program();
  std::vector<double> a, b;
  for (int round = 0; round < kThumbnailRounds; ++round) {
    a.push_back(bench::time_ms([&] { our_thumbnail(picture, dir / "ours.png"); }));
    b.push_back(bench::time_ms(
        [&] { bench::spawn_quiet({convert, picture.string(), "-thumbnail", "144x144", (dir / "theirs.png").string()}); }));
    if (!fs::exists(dir / "theirs.png")) fail("convert made no thumbnail");
  }
  std::printf("4096x4096 PNG of %.1f MiB\n", static_cast<double>(fs::file_size(picture)) / (1 << 20));
  bench::report_spread("thumbnail 144 of a 4096x4096 PNG", a, "convert -thumbnail 144x144", b);

  // Loaded off the main thread, as the export command does on the blocking
  // pool before the first export; the time is what the main thread is spared.
  const auto load_started = std::chrono::steady_clock::now();
  if (!std::async(std::launch::async, platform::load_video_libraries).get()) fail("the video libraries did not load");
  std::printf("video libraries loaded off the main thread in %.1f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load_started).count());
  // The frames ffmpeg encodes are ours, decoded once from a first export.
  const fs::path frames = dir / "frames.bgr0";
  export_movie(dir / "first.mp4");
  bench::spawn_quiet({"ffmpeg", "-v", "error", "-y", "-i", (dir / "first.mp4").string(), "-f", "rawvideo", "-pix_fmt",
                      "bgr0", frames.string()});
  const auto frame_count = fs::file_size(frames) / (std::uintmax_t{kWidth} * kHeight * 4);
  std::printf("5 s canvas at %dx%d: %ju frames\n", kWidth, kHeight, frame_count);
  if (frame_count == 0) fail("the first export decoded to no frames");
  std::vector<double> v, f, one;
  for (int round = 0; round < kVideoRounds; ++round) {
    v.push_back(bench::time_ms([&] { export_movie(dir / "ours.mp4"); }));
    f.push_back(bench::time_ms([&] { bench::spawn_quiet(ffmpeg_encode(frames, dir / "theirs.mp4", nullptr)); }));
    one.push_back(bench::time_ms([&] { bench::spawn_quiet(ffmpeg_encode(frames, dir / "one.mp4", "1")); }));
    if (!fs::exists(dir / "theirs.mp4") || !fs::exists(dir / "one.mp4")) fail("ffmpeg made no movie");
  }
  std::printf("libx264 threads: ours %s, ffmpeg %s, ffmpeg told one %s\n", x264_threads(dir / "ours.mp4").c_str(),
              x264_threads(dir / "theirs.mp4").c_str(), x264_threads(dir / "one.mp4").c_str());
  bench::report_spread("5 s canvas exported at 720p", v, "ffmpeg libx264 medium", f);
  bench::report_spread("5 s canvas exported at 720p", v, "ffmpeg libx264 medium, 1 thread", one);
  fs::remove_all(dir);
  return 0;
}
