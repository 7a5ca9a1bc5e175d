// `alarm_ring`: who may ring, how long its texts may be, and what reaches
// the desktop in which order.
#include <gtest/gtest.h>

#include "services/voice_world.hpp"

namespace velmar::test {
namespace {

// Both calls append to one list, so the order between raising the window and posting can be
// checked as well as the texts.
class RecordingDesk : public alarms::AlarmDesk {
 public:
  void raise_main_window() override { seen.push_back("raise"); }
  void notify(const std::string& id, const std::string& title, const std::string& body) override {
    seen.push_back("notify " + id + " | " + title + " | " + body);
  }
  std::vector<std::string> seen;
};

// The tests read the desk that manage returns, not the one just made. The static cast is valid
// only while that desk is a RecordingDesk.
struct AlarmRing : ::testing::Test {
  VoiceWorld& w = VoiceWorld::get();
  std::shared_ptr<RecordingDesk> desk = std::static_pointer_cast<RecordingDesk>(
      w.states().manage<alarms::AlarmDesk>(std::make_shared<RecordingDesk>()));
  void SetUp() override { desk->seen.clear(); }
  catalogue::Answer ring(const std::string& path, const std::string& title, const std::string& body,
                         const std::string& window = "main") {
    return w.call("alarm_ring", {{"path", path}, {"title", title}, {"body", body}}, window);
  }
};

// The identifier is a fixed prefix followed by the path, so an empty path leaves the prefix alone.
TEST_F(AlarmRing, RaisesTheWindowThenPostsUnderThePathsIdentifier) {
  auto answer = ring("/notes/Plan.md", "Plan", "Alarm");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  ASSERT_TRUE(ring("", "", "").ok()) << "empty texts are allowed";
  EXPECT_EQ(desk->seen, (std::vector<std::string>{"raise", "notify velmar.alarm:/notes/Plan.md | Plan | Alarm", "raise",
                                                 "notify velmar.alarm: |  | "}));
}

// The first case has a wrong window and three overlong texts, and expects the window message, so
// the window is checked first. A NUL byte is refused with the same message as excess length.
TEST_F(AlarmRing, RefusesOtherWindowsAndOverlongTextsBeforeTouchingAnything) {
  // The explicit length of 3 keeps the NUL and the 'b'; a plain literal would end at the NUL.
  const std::string at_limit(1024, 'x'), over(1025, 'x'), nul("a\0b", 3);
  struct Case {
    const char* name;
    std::string path, title, body, window, message;
  };
  const Case cases[] = {
      {"another window", over, over, over, "browser-controls", "Alarms belong to the main webview"},
      {"long path", over, "t", "b", "main", "Alarm text is too long"},
      {"title with NUL", "/a.md", nul, "b", "main", "Alarm text is too long"},
      {"long body", "/a.md", "t", over, "main", "Alarm text is too long"},
  };
  for (const auto& c : cases) {
    auto answer = ring(c.path, c.title, c.body, c.window);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error()["code"], "invalid_argument") << c.name;
    EXPECT_EQ(answer.error()["message"], c.message) << c.name;
  }
  EXPECT_TRUE(desk->seen.empty());
  // 1024 is still allowed for all three texts at once.
  EXPECT_TRUE(ring(at_limit, at_limit, at_limit).ok());
}

}  // namespace
}  // namespace velmar::test
