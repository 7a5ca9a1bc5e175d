// The audio players GIO reports from desktop entries of our own in a test
// XDG_DATA_HOME (fake_desktop.hpp), and the bound on asking it.
#include "platform/gio_audio_handlers.hpp"

#include <gtest/gtest.h>

#include "platform/fake_desktop.hpp"

namespace velmar {
namespace {

std::vector<std::string> ids(const std::vector<audio_player::Handler>& handlers) {
  std::vector<std::string> out;
  for (const auto& handler : handlers) out.push_back(handler.id);
  return out;
}

TEST(GioAudioHandlers, MpegHandlersFirstThenWavOnesOnceEach) {
  test::fake_applications_home();
  DesktopCalls calls;
  const auto handlers = make_gio_audio_handlers(kAudioHandlersLimit, calls)->audio_handlers();
  // The default for MP3 leads; the helper kept out of menus and the text
  // editor never appear; the player, found for both types, keeps its place.
  EXPECT_EQ(ids(handlers), (std::vector<std::string>{"velmar-test-viewer.desktop", "velmar-test-player.desktop",
                                                     "velmar-test-recorder.desktop"}));
  ASSERT_EQ(handlers.size(), 3u);
  EXPECT_EQ(handlers[2].name, "alpha Recorder");
}

TEST(GioAudioHandlers, TheSettingsListingAndTheRequestedPlayerCheck) {
  test::fake_applications_home();
  DesktopCalls calls;
  auto source = make_gio_audio_handlers(kAudioHandlersLimit, calls);
  std::vector<std::string> listed;
  for (const auto& player : audio_player::listing(source->audio_handlers(), "velmar-test-viewer.desktop"))
    listed.push_back(player.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"alpha Recorder", "Player"}));
  EXPECT_EQ(audio_player::player_for(*source, "/m/take.WAV", "velmar-test-recorder.desktop"),
            "velmar-test-recorder.desktop");
  EXPECT_EQ(audio_player::player_for(*source, "/m/take.wav", "velmar-test-helper.desktop"), std::nullopt);
  EXPECT_EQ(audio_player::player_for(*source, "/m/take.wav", "velmar-test-editor.desktop"), std::nullopt);
}

TEST(GioAudioHandlers, AQuittingProcessGetsNoneWithoutWaiting) {
  test::fake_applications_home();
  DesktopCalls calls;
  calls.cancel_all();
  // A limit no test would wait out: the answer comes from the quit alone.
  EXPECT_TRUE(make_gio_audio_handlers(std::chrono::hours(1), calls)->audio_handlers().empty());
}

}  // namespace
}  // namespace velmar
