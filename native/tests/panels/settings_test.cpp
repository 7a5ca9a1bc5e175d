#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fs/fs_step.hpp"
#include "panels/bubble_settings.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::panels {
namespace {

TEST(PanelSettingsStore, KeepsValuesPrivatelyAcrossRestartsAndTellsObservers) {
  test::TempDir dir;
  std::vector<std::string> heard;
  {
    PanelSettings store(dir.path());
    store.observe([&](const std::string& key) { heard.push_back(key); });
    ASSERT_TRUE(store.set("VelmarBubbleSize", 72).ok());
    ASSERT_TRUE(store.set("VelmarBubbleShape", "rounded").ok());
    ASSERT_TRUE(store.set("VelmarBubbleShape", nullptr).ok());
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"VelmarBubbleSize", "VelmarBubbleShape", "VelmarBubbleShape"}));
  struct stat st{};
  ASSERT_EQ(::stat((dir / kPanelSettingsFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PanelSettings again(dir.path());
  EXPECT_EQ(again.get("VelmarBubbleSize"), 72);
  EXPECT_TRUE(again.get("VelmarBubbleShape").is_null());
}

TEST(PanelSettingsStore, DamagedFileReadsAsEmptyAndAFailedWriteKeepsTheOldValue) {
  test::TempDir dir;
  for (const char* damaged : {"{", "[1,2]", "\"text\"", ""}) {
    test::write_file(dir / kPanelSettingsFile, damaged);
    PanelSettings store(dir.path());
    EXPECT_TRUE(store.get("VelmarBubbleSize").is_null()) << damaged;
  }
  PanelSettings store(dir.path());
  ASSERT_TRUE(store.set("VelmarBubbleSize", 40).ok());
  int heard = 0;
  store.observe([&](const std::string&) { ++heard; });
  set_fs_step_hook([](std::string_view step) { return step == "Publish panel settings" ? EIO : 0; });
  const auto failed = store.set("VelmarBubbleSize", 96);
  set_fs_step_hook({});
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(store.get("VelmarBubbleSize"), 40);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(PanelSettings(dir.path()).get("VelmarBubbleSize"), 40);
}

TEST(BubbleSettingsDefaults, OutOfRangeValuesReadAsTheirDefaults) {
  test::TempDir dir;
  PanelSettings store(dir.path());
  BubbleSettings s(store);
  EXPECT_TRUE(s.enabled());
  EXPECT_TRUE(s.drag_enabled());
  EXPECT_EQ(s.size(), 56);
  EXPECT_EQ(s.side(), 76);
  EXPECT_EQ(s.shape(), "circle");
  EXPECT_EQ(s.corner(), "free");
  EXPECT_FALSE(s.selected_displays());

  struct Case {
    const char* key;
    Json stored;
    std::function<Json()> read;
    Json expected;
  } cases[] = {
      {"VelmarBubbleSize", 50, [&] { return Json(s.size()); }, 56.0},
      {"VelmarBubbleSize", 72, [&] { return Json(s.size()); }, 72.0},
      {"VelmarBubbleSize", 72.0, [&] { return Json(s.size()); }, 72.0},
      {"VelmarBubbleSize", "72", [&] { return Json(s.size()); }, 56.0},
      {"VelmarBubbleShape", "hexagon", [&] { return Json(s.shape()); }, "circle"},
      {"VelmarBubbleShape", "squircle", [&] { return Json(s.shape()); }, "squircle"},
      {"VelmarBubbleCorner", "middle", [&] { return Json(s.corner()); }, "free"},
      {"VelmarBubbleCorner", "top-right", [&] { return Json(s.corner()); }, "top-right"},
      {"VelmarBubbleEnabled", false, [&] { return Json(s.enabled()); }, false},
      {"VelmarBubbleEnabled", 0, [&] { return Json(s.enabled()); }, false},
      {"VelmarBubbleEnabled", "no", [&] { return Json(s.enabled()); }, true},
      {"VelmarBubbleDragAndDrop", false, [&] { return Json(s.drag_enabled()); }, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store.set(c.key, c.stored).ok());
    EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored.dump();
  }

  ASSERT_TRUE(store.set("VelmarBubbleDisplays", "A").ok());
  EXPECT_FALSE(s.selected_displays());
  ASSERT_TRUE(store.set("VelmarBubbleDisplays", Json::array({"A", 3, "B"})).ok());
  EXPECT_EQ(s.selected_displays(), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(store.set("VelmarBubbleCenters", Json{{"A", "{1, 2}"}, {"B", 7}}).ok());
  EXPECT_EQ(s.centres(), (std::map<std::string, std::string>{{"A", "{1, 2}"}}));
}

}  // namespace
}  // namespace velmar::panels
