// Canvas movies made by the real engine and FFmpeg on a private X server,
// checked with ffprobe as a user's player would read them: H.264 at 30
// frames a second, the frame count the page's timing asks for, the
// narration as an AAC track, the index before the data, 0600, and no
// private folder or partial file left behind whatever the outcome.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/canvas/canvas_video.hpp"
#include "platform/canvas/video_libraries.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/private_x_suite.hpp"
#include "support/file_bytes.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace velmar::platform {
namespace {

namespace fs = std::filesystem;

struct Ended {
  int calls = 0;
  std::int32_t code = 99;
  std::string message;
};

void record(void* context, std::int32_t code, const char* message) {
  auto* ended = static_cast<Ended*>(context);
  ++ended->calls;
  ended->code = code;
  ended->message = message;
}

// A chirp from 200 Hz to 2 kHz: unlike a steady tone it matches itself at
// one offset only, so a shifted or garbled sound track cannot pass for it.
std::vector<std::int16_t> chirp(double seconds) {
  const std::size_t samples = static_cast<std::size_t>(seconds * 24000);
  std::vector<std::int16_t> out(samples);
  const double rise = (2000.0 - 200.0) / seconds;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / 24000;
    out[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (200 * t + rise * t * t / 2)));
  }
  return out;
}

// A WAV in the narration layout: 24 kHz mono 16-bit.
void write_wav(const fs::path& path, const std::vector<std::int16_t>& sound) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(sound.size() * 2);
  std::string out = "RIFF";
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
  u32(36 + bytes);
  out += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(24000), u32(48000), u16(2), u16(16);
  out += "data";
  u32(bytes);
  for (std::int16_t sample : sound) u16(static_cast<std::uint16_t>(sample));
  std::ofstream(path, std::ios::binary) << out;
}

// The movie's sound as the ffmpeg program decodes it, 24 kHz mono 16-bit.
std::vector<std::int16_t> decoded_sound(const fs::path& movie) {
  auto run = test::run_bounded({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a", "-f", "s16le", "-ac",
                                "1", "-ar", "24000", "-"});
  std::vector<std::int16_t> out(run.out.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(run.out[2 * i]) |
                                       (static_cast<unsigned char>(run.out[2 * i + 1]) << 8));
  return out;
}

struct Match {
  double correlation = 0;  // normalised, at the best offset
  int offset = 0;          // samples the decoded sound lags the source by
};

// The normalised cross-correlation of two sounds, best over offsets up to
// `reach` samples either way.
Match best_match(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, int reach) {
  Match best;
  for (int lag = -reach; lag <= reach; ++lag) {
    double both = 0, a = 0, b = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(decoded.size())) continue;
      both += double(source[i]) * decoded[j];
      a += double(source[i]) * source[i];
      b += double(decoded[j]) * decoded[j];
    }
    const double r = a > 0 && b > 0 ? both / std::sqrt(a * b) : 0;
    if (r > best.correlation) best = {r, lag};
  }
  return best;
}

// The names of the file's top-level boxes, in order.
std::vector<std::string> top_boxes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> names;
  for (std::uint64_t at = 0;;) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    names.emplace_back(reinterpret_cast<char*>(head) + 4, 4);
    if (size == 1 && in.read(reinterpret_cast<char*>(head) + 8, 8)) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    if (size < 8) break;
    at += size;
  }
  return names;
}

// The first column of row `y` that is mostly red in the frame at `seconds`,
// decoded by the ffmpeg program; -1 when there is none.
int red_column(const fs::path& movie, double seconds, int width, int y) {
  auto run = test::run_bounded({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", movie.string(),
                                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  for (int x = 0; x < width; ++x) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    if (at + 2 < run.out.size() && static_cast<unsigned char>(run.out[at]) > 180 &&
        static_cast<unsigned char>(run.out[at + 1]) < 90)
      return x;
  }
  return -1;
}

Json probe(const fs::path& movie) {
  auto run = test::run_bounded({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", movie.string()});
  return run.exit_code == 0 ? Json::parse(run.out) : Json();
}

// Entries the export left in the destination's folder besides `keep`.
std::vector<std::string> leftovers(const fs::path& folder, const std::string& keep = "") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

constexpr const char* kMoving =
    "<style>html,body{margin:0;background:#fff}@keyframes m{from{transform:translateX(0)}to{transform:"
    "translateX(200px)}}.b{width:40px;height:40px;background:#e02020;animation:m 1s linear}</style>"
    "<div class=b></div>";

class CanvasVideo : public test::PrivateXSuite<1280, 800> {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    // As the export command does on the blocking pool before an export starts.
    auto loaded = std::async(std::launch::async, load_video_libraries).get();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  }
  Ended run(media::VideoExport request, std::chrono::milliseconds limit = kVideoExportLimit) {
    if (request.destination.empty()) request.destination = dir.path() / "movie.mp4";
    if (!request.width) request.width = request.output_width = 320, request.height = request.output_height = 240;
    Ended ended;
    start_canvas_video(request, record, &ended, limit);
    // Encoding a few seconds of frames on a loaded machine: a generous bound.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (ended.calls == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ended.calls, 1) << "no answer within 90 s";
    return ended;
  }

  test::TempDir dir;
};

TEST_F(CanvasVideo, TheFrameCountFollowsThePagesTiming) {
  struct Seen {
    double seconds;
    int column;  // where the red box begins on row 20, give or take a frame and a half
  };
  const struct {
    const char* css;
    int frames;
    std::vector<Seen> seen;
  } cases[] = {
      // Each frame shows the page at its own time: the box moves 200 px in 1 s.
      {"animation:m 1s linear", 30, {{0, 0}, {0.5, 100}, {0.9, 180}}},
      {"animation:m 0.51s linear", 16, {}},
      // Repeating forever counts one iteration after its delay.
      {"animation:m 0.4s linear 0.2s infinite", 18, {}},
      // A cursor track: the pointer waits on the start node's centre, then
      // moves to the target's over 0.5 s.
      {"<div style='position:relative;height:240px' data-movie-cursor=b data-movie-from=a data-movie-start=500 "
       "data-movie-duration=500><span data-movie-node=a style='position:absolute;left:0;width:20px;height:20px'>"
       "</span><span data-movie-node=b style='position:absolute;left:200px;width:20px;height:20px'></span>"
       "<i class=movie-cursor style='position:absolute;left:0;top:0;width:20px;height:20px;background:#e02020'>"
       "</i></div>",
       30, {{0.3, 10}, {0.75, 110}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    std::string html = std::string(kMoving);
    if (std::string_view(c.css).starts_with("<"))
      html = c.css;
    else
      html.replace(html.find("animation:m 1s linear"), 21, c.css);
    auto ended = run({html});
    ASSERT_EQ(ended.code, 1) << ended.message;
    const fs::path movie = dir.path() / "movie.mp4";
    EXPECT_EQ(ended.message, movie.string());
    const Json streams = probe(movie)["streams"];
    ASSERT_EQ(streams.size(), 1u) << streams.dump();
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["r_frame_rate"], "30/1");
    EXPECT_EQ(streams[0]["width"], 320);
    EXPECT_EQ(streams[0]["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(fs::status(movie).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(leftovers(dir.path(), "movie.mp4"), std::vector<std::string>{});
    for (const auto& seen : c.seen)
      EXPECT_NEAR(red_column(movie, seen.seconds, 320, 20), seen.column, 20) << "at " << seen.seconds << " s";
  }
}

TEST_F(CanvasVideo, TheNarrationIsTheSoundAndSetsTheLength) {
  const auto sound = chirp(1.5);
  write_wav(dir.path() / "voice.wav", sound);
  media::VideoExport request{kMoving};
  request.audio = dir.path() / "voice.wav";
  request.duration = 1.5;
  request.width = 320, request.height = 240, request.output_width = 640, request.output_height = 480;
  // The file the user chose to replace.
  std::ofstream(dir.path() / "movie.mp4") << "older";
  auto ended = run(request);
  ASSERT_EQ(ended.code, 1) << ended.message;
  const fs::path movie = dir.path() / "movie.mp4";
  const Json streams = probe(movie)["streams"];
  ASSERT_EQ(streams.size(), 2u) << streams.dump();
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["nb_read_frames"], "45");
  EXPECT_EQ(streams[0]["width"], 640);
  EXPECT_EQ(streams[0]["height"], 480);
  EXPECT_EQ(streams[1]["codec_name"], "aac");
  EXPECT_EQ(streams[1]["sample_rate"], "24000");
  EXPECT_EQ(streams[1]["channels"], 1);
  EXPECT_NEAR(std::stod(streams[1]["duration"].get<std::string>()), 1.5, 0.1);
  // What a player plays is the narration itself, in step with the picture.
  const Match match = best_match(sound, decoded_sound(movie), 1200);
  EXPECT_GT(match.correlation, 0.9);
  EXPECT_LE(std::abs(match.offset), 48) << "the sound lags by " << match.offset << " samples";
  // The index comes before the data, so a player can start at once.
  const auto boxes = top_boxes(movie);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
  EXPECT_EQ(leftovers(dir.path(), "movie.mp4"), std::vector<std::string>{"voice.wav"});
}

TEST_F(CanvasVideo, FailuresLeaveNothingBehind) {
  std::ofstream(dir.path() / "not-audio.wav") << "plain text, not a narration";
  const struct {
    media::VideoExport request;
    std::chrono::milliseconds limit;
    const char* message;
  } cases[] = {
      {{"<p>nothing moves</p>"}, kVideoExportLimit, "This creation has no timed animation or narration to export."},
      // A track longer than ten minutes in all is not played.
      {{"<div data-movie-cursor=b data-movie-start=0 data-movie-duration=700000><b data-movie-node=b>B</b>"
        "<i class=movie-cursor>^</i></div>"},
       kVideoExportLimit, "This creation has no timed animation or narration to export."},
      {{kMoving, dir.path() / "missing" / "movie.mp4"}, kVideoExportLimit,
       "A temporary export directory could not be created."},
      {{kMoving, {}, dir.path() / "not-audio.wav", 0, 0, 0, 0, 1.0}, kVideoExportLimit,
       "The saved narration could not be combined with this video."},
      {{kMoving}, std::chrono::milliseconds(1), "Video export timed out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto ended = run(c.request, c.limit);
    EXPECT_EQ(ended.code, -1);
    EXPECT_EQ(ended.message, c.message);
    EXPECT_EQ(leftovers(dir.path(), "not-audio.wav"), std::vector<std::string>{});
  }
}

TEST_F(CanvasVideo, QuittingMidExportStopsItAndLeavesNoPrivateFolder) {
  // The file the user chose to replace stays as it was.
  std::ofstream(dir.path() / "movie.mp4") << "older";
  std::string html = kMoving;
  html.replace(html.find("animation:m 1s linear"), 21, "animation:m 20s linear");
  Ended ended;
  start_canvas_video({html, dir.path() / "movie.mp4", {}, 320, 240, 320, 240}, record, &ended);
  // Wait until frames reach the unfinished movie in the private folder.
  auto partial = [&] {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.is_directory() && fs::exists(e.path() / "video.mp4") && fs::file_size(e.path() / "video.mp4") > 0) return true;
    return false;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!partial() && ended.calls == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(partial()) << "no frames were encoded within 60 s";
  ASSERT_EQ(ended.calls, 0);

  EXPECT_TRUE(stop_canvas_videos(std::chrono::seconds(30)));
  EXPECT_EQ(ended.calls, 1);
  EXPECT_EQ(ended.code, -1);
  EXPECT_EQ(ended.message, kVideoExportStopped);
  EXPECT_EQ(leftovers(dir.path(), "movie.mp4"), std::vector<std::string>{});
  EXPECT_EQ(test::read_file(dir.path() / "movie.mp4"), "older");
  // Nothing is left to stop, and nothing answers twice.
  EXPECT_TRUE(stop_canvas_videos(std::chrono::seconds(1)));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ended.calls, 1);
}

TEST_F(CanvasVideo, AnExportThatStartsWhileQuittingWaitsIsStoppedToo) {
  std::string html = kMoving;
  html.replace(html.find("animation:m 1s linear"), 21, "animation:m 20s linear");
  Ended first;
  start_canvas_video({html, dir.path() / "first.mp4", {}, 320, 240, 320, 240}, record, &first);
  // The first movie has an encoder, so quitting waits for it to let go.
  auto encoding = [&] {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.is_directory() && fs::exists(e.path() / "video.mp4")) return true;
    return false;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!encoding() && first.calls == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(encoding()) << "the first export had no encoder within 60 s";

  // A request whose dialog was answered just now reaches the main thread
  // while quitting waits for the first.
  struct Late {
    std::string html;
    fs::path destination;
    Ended ended;
  } late{html, dir.path() / "second.mp4", {}};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* l = static_cast<Late*>(data);
        start_canvas_video({l->html, l->destination, {}, 320, 240, 320, 240}, record, &l->ended);
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);

  EXPECT_TRUE(stop_canvas_videos(std::chrono::seconds(5)));
  EXPECT_EQ(first.message, kVideoExportStopped);
  EXPECT_EQ(late.ended.calls, 1);
  EXPECT_EQ(late.ended.message, kVideoExportStopped);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmar::platform
