// The audio players: which paths count as audio, when a requested player is
// used, the settings' listing, and the command through the dispatcher.
#include "audio_player/audio_player.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "audio_player/audio_player_commands.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "support/running_context.hpp"

namespace velmar {
namespace {

using namespace audio_player;

// The listing leaves this id out, yet player_for still accepts it when the desktop offers it.
constexpr const char* kOwnId = "com.velmar.app.desktop";

// The handlers a desktop would report, counting how often it was asked.
class ListedHandlers final : public HandlerSource {
 public:
  explicit ListedHandlers(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {}
  std::vector<Handler> audio_handlers() const override {
    ++asked;
    return handlers_;
  }
  // Mutable because audio_handlers() is const in the interface but still has to count its calls.
  mutable int asked = 0;

 private:
  std::vector<Handler> handlers_;
};

// Stands in for a desktop whose query throws, which the command has to turn into an ordinary
// answer.
class FailingHandlers final : public HandlerSource {
 public:
  std::vector<Handler> audio_handlers() const override { throw std::runtime_error("desktop gone"); }
};

// Only the last extension of the file name counts: "x.tar.opus" is audio, "song.mp3.txt" is not,
// and the dot in the folder "music.mp3" is ignored. A name that is nothing but ".mp3" has no
// extension, and a byte that is not valid UTF-8 must simply give false.
TEST(AudioPath, ToldByTheExtensionInAnyCase) {
  const struct {
    const char* path;
    bool audio;
  } cases[] = {
      {"/music/SONG.MP3", true},   {"/music/a.Midi", true},      {"/music/take.flac", true},
      {"/music/x.tar.opus", true}, {"/music/song.mp4", false},   {"/music/song", false},
      {"/music/.mp3", false},      {"/music/song.mp3.txt", false}, {"/music.mp3/song", false},
      {"/music/song.\xff", false},  {"/music/song.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_audio_path(c.path), c.audio) << c.path;
}

// A request is trimmed first, including the wide space U+3000, and the trimmed id is what comes
// back. After that it must equal an offered id exactly, so "org.example.player.desktop" does not
// match "org.example.Player.desktop".
TEST(PlayerFor, OnlyAnOfferedIdForAnAudioFile) {
  ListedHandlers desktop(std::vector<Handler>{{"org.example.Player.desktop", "Player"}, {kOwnId, "Velmar"}});
  const struct {
    const char* name;
    const char* path;
    std::optional<std::string> requested;
    std::optional<std::string> chosen;
  } cases[] = {
      {"offered", "/m/SONG.MP3", "org.example.Player.desktop", "org.example.Player.desktop"},
      {"trimmed", "/m/a.wav", " \t org.example.Player.desktop\u3000", "org.example.Player.desktop"},
      {"the app itself", "/m/a.wav", kOwnId, kOwnId},
      {"none asked", "/m/a.wav", std::nullopt, std::nullopt},
      {"other case", "/m/a.wav", "org.example.player.desktop", std::nullopt},
      {"not offered", "/m/a.wav", "org.example.Other.desktop", std::nullopt},
      {"not audio", "/m/report.pdf", "org.example.Player.desktop", std::nullopt},
      {"leading dash", "/m/a.wav", "-org.example.Player.desktop", std::nullopt},
      {"inner space", "/m/a.wav", "org.example Player.desktop", std::nullopt},
      {"blank", "/m/a.wav", "   ", std::nullopt},
      {"too long", "/m/a.wav", std::string(257, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(player_for(desktop, c.path, c.requested), c.chosen) << c.name;
}

// A refused request gives an empty result whether or not the desktop was asked, so the counter
// tells the two apart. The PDF path and the id with a space leave it at 0, which means both checks
// come before the query. The usable request then raises it to exactly 1.
TEST(PlayerFor, AsksTheDesktopOnlyForAUsableRequest) {
  ListedHandlers desktop(std::vector<Handler>{{"org.example.Player.desktop", "Player"}});
  EXPECT_FALSE(player_for(desktop, "/m/report.pdf", "org.example.Player.desktop"));
  EXPECT_FALSE(player_for(desktop, "/m/a.wav", "bad id"));
  EXPECT_EQ(desktop.asked, 0);
  EXPECT_TRUE(player_for(desktop, "/m/a.wav", "org.example.Player.desktop"));
  EXPECT_EQ(desktop.asked, 1);
}

// An empty name is replaced by the id, which then also decides its place. For the repeated
// "twin.desktop" the first entry wins, so "Éclair" stays. "other.desktop" has the same lower-case
// name but its own id, so it is kept, and it follows the twin as it did in the input, although its
// id would sort first. Both come after "unnamed.desktop" because "é" sorts behind the ASCII
// letters.
TEST(Listing, SortedByLowerCaseNameWithoutItselfOrRepeats) {
  const std::vector<Handler> found{
      {"gamma.desktop", "gamma"},  {kOwnId, "Velmar"},        {"beta.desktop", "Beta"},
      {"alpha.desktop", "alpha"},  {"unnamed.desktop", ""},   {"twin.desktop", "Éclair"},
      {"twin.desktop", "éclair"},  {"other.desktop", "éclair"},
  };
  const std::vector<std::pair<std::string, std::string>> expected{
      {"alpha.desktop", "alpha"}, {"beta.desktop", "Beta"},     {"gamma.desktop", "gamma"},
      {"unnamed.desktop", "unnamed.desktop"}, {"twin.desktop", "Éclair"}, {"other.desktop", "éclair"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  // Copied into pairs so that one comparison covers ids, names and order.
  for (const auto& player : listing(found, kOwnId)) got.emplace_back(player.id, player.name);
  EXPECT_EQ(got, expected);
}

class AudioPlayerCommand : public ::testing::Test {
 protected:
  // Registration happens before any handler source is managed, so the command has to look for the
  // source when it is called.
  void SetUp() override { register_audio_player_handlers(table, kOwnId); }
  catalogue::Answer ask() { return test::dispatch_and_wait(table, ctx, "audio_player_list", Json::object(), "other"); }

  test::RunningContext ctx;
  catalogue::HandlerTable table;
};

TEST_F(AudioPlayerCommand, AnswersTheListingFromAnyWindow) {
  // The type is spelled out so that the source is managed as the interface and not as
  // ListedHandlers.
  ctx.states().manage<HandlerSource>(std::make_shared<ListedHandlers>(
      std::vector<Handler>{{"b.desktop", "Bee"}, {kOwnId, "Velmar"}, {"a.desktop", "ant"}}));
  auto answer = ask();
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  // "ant" comes before "Bee" only when case is ignored, as an upper-case "B" has the lower byte
  // value.
  EXPECT_EQ(answer->dump(), R"([{"id":"a.desktop","name":"ant"},{"id":"b.desktop","name":"Bee"}])");
}

// Covers a missing source first and then one that throws. Both must give a successful empty array,
// and the same handler table serves both calls.
TEST_F(AudioPlayerCommand, NeverFails) {
  auto without = ask();
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(*without, Json::array());
  ctx.states().manage<HandlerSource>(std::make_shared<FailingHandlers>());
  auto failing = ask();
  ASSERT_TRUE(failing.ok());
  EXPECT_EQ(*failing, Json::array());
}

}  // namespace
}  // namespace velmar
