// The video libraries load with the first video, not with the program: the
// start of the program stays as quick as its other libraries allow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/canvas/video_libraries.hpp"
#include "support/bounded_child.hpp"
#include "test_paths.hpp"

namespace velmar::platform {
namespace {

TEST(VideoLibraries, StartingTheProgramLoadsNoneOfThem) {
  const auto product = std::filesystem::path(test::binary_dir()) / "release" / "velmar";
  ASSERT_TRUE(std::filesystem::exists(product)) << product;
  // The loader's own list of every library the program starts with.
  const auto listed = test::run_bounded({"env", "LD_TRACE_LOADED_OBJECTS=1", product.string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  ASSERT_NE(listed.out.find("libgtk-3.so"), std::string::npos) << listed.out;
  for (const char* library : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so"})
    EXPECT_EQ(listed.out.find(library), std::string::npos) << library << " loads with the program";
}

TEST(VideoLibraries, TheFirstVideoLoadsEveryFunctionOnce) {
  const VideoLibraries* libraries = video_libraries();
  ASSERT_NE(libraries, nullptr);
#define VELMAR_EXPECT_LOADED(library, name) EXPECT_NE(libraries->name, nullptr) << #name;
  VELMAR_VIDEO_FUNCTIONS(VELMAR_EXPECT_LOADED)
#undef VELMAR_EXPECT_LOADED
  EXPECT_EQ(video_libraries(), libraries);
  EXPECT_NE(libraries->avcodec_find_encoder(AV_CODEC_ID_H264), nullptr);
}

}  // namespace
}  // namespace velmar::platform
