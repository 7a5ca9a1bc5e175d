// The video libraries load with the first video, not with the program, and
// on the blocking pool, never on the main thread: the start of the program
// stays as quick as its other libraries allow, and the window never waits
// for them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/dispatch_wait.hpp"
#include "fs/file_dialog.hpp"
#include "media/canvas_render_commands.hpp"
#include "media/canvas_renderer.hpp"
#include "platform/canvas/desktop_canvas_renderer.hpp"
#include "platform/canvas/video_libraries.hpp"
#include "platform/private_x_suite.hpp"
#include "support/bounded_child.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"
#include "test_hooks/platform/video_load_hook.hpp"
#include "test_paths.hpp"

namespace velmar::platform {
namespace {

namespace fs = std::filesystem;

TEST(VideoLibraries, StartingTheProgramLoadsNoneOfThem) {
  const auto product = fs::path(test::binary_dir()) / "release" / "velmar";
  ASSERT_TRUE(fs::exists(product)) << product;
  // The loader's own list of every library the program starts with.
  const auto listed = test::run_bounded({"env", "LD_TRACE_LOADED_OBJECTS=1", product.string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  ASSERT_NE(listed.out.find("libgtk-3.so"), std::string::npos) << listed.out;
  for (const char* library : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so"})
    EXPECT_EQ(listed.out.find(library), std::string::npos) << library << " loads with the program";
}

TEST(VideoLibraries, ALoadFindsEveryFunctionAndIsKeptAFailedOneIsNot) {
  // A failed load answers the failure an export reports.
  test_hooks::set_video_load_hook([] { return true; });
  auto refused = load_video_libraries();
  test_hooks::set_video_load_hook({});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().to_json(), NativeError::invalid(kVideoEncodingUnavailable).to_json());

  // Nothing of it is kept: the next load finds the libraries.
  auto loaded = load_video_libraries();
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  const VideoLibraries* libraries = *loaded;
#define VELMAR_EXPECT_LOADED(library, name) EXPECT_NE(libraries->name, nullptr) << #name;
  VELMAR_VIDEO_FUNCTIONS(VELMAR_EXPECT_LOADED)
#undef VELMAR_EXPECT_LOADED
  EXPECT_EQ(loaded_video_libraries(), libraries);
  auto again = load_video_libraries();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, libraries);
  EXPECT_NE(libraries->avcodec_find_encoder(AV_CODEC_ID_H264), nullptr);
}

class ChosenDestination final : public FileDialogs {
 public:
  explicit ChosenDestination(fs::path path) : path_(std::move(path)) {}
  DialogChoice show(const FileDialogRequest&) override { return std::vector<DialogSelection>{{path_, ""}}; }

 private:
  fs::path path_;
};

// The export command over the desktop's renderer, as the window runs it: the
// test's thread is the main thread and runs the main loop meanwhile.
class VideoExportCommand : public test::PrivateXSuite<1280, 800> {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    media::register_canvas_render_handlers(handlers);
    ctx.states().manage(std::make_shared<media::CanvasRendering>(media::CanvasRendering{make_desktop_canvas_renderer()}));
    ctx.states().manage<FileDialogs>(std::make_shared<ChosenDestination>(dir.path() / "movie.mp4"));
    test_hooks::set_video_load_hook([this] {
      std::lock_guard guard(lock);
      loaded_on.push_back(std::this_thread::get_id());
      return fail_loads;
    });
  }
  void TearDown() override { test_hooks::set_video_load_hook({}); }

  catalogue::Answer export_movie() {
    const Json args{{"ownerPath", (dir.path() / "notes.md").string()},
                    {"html",
                     "<style>@keyframes m{to{transform:translateX(200px)}}b{display:block;width:40px;height:40px;"
                     "background:red;animation:m .3s linear}</style><b></b>"},
                    {"title", "Tour"},
                    {"width", 320},
                    {"height", 240}};
    auto answer = std::async(std::launch::async, [&] { return test::dispatch_and_wait(handlers, ctx, "creator_export_video", args); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE);
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ADD_FAILURE() << "no answer within 90 s";
    return answer.get();
  }
  std::vector<std::string> left_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempDir dir;
  std::mutex lock;
  std::vector<std::thread::id> loaded_on;
  bool fail_loads = false;
  catalogue::HandlerTable handlers;
  test::RunningContext ctx;  // last: its runtime stops first
};

TEST_F(VideoExportCommand, TheMainThreadNeverLoadsTheVideoLibraries) {
  const auto answer = export_movie();
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  EXPECT_EQ(*answer, Json((dir.path() / "movie.mp4").string()));
  std::lock_guard guard(lock);
  ASSERT_FALSE(loaded_on.empty()) << "the export never asked for the libraries";
  for (const auto& thread : loaded_on) EXPECT_NE(thread, std::this_thread::get_id()) << "loaded on the main thread";
}

TEST_F(VideoExportCommand, AFailedLoadIsTheExportsAnswer) {
  fail_loads = true;
  const auto answer = export_movie();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), NativeError::invalid(kVideoEncodingUnavailable).to_json());
  EXPECT_EQ(left_in_folder(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmar::platform
