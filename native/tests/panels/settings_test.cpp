/*
 * Tests a settings store that answers from memory and rewrites its file on another thread, and the
 * typed bubble settings read from it. A set call changes the value at once, tells observers the
 * key and leaves the writing to that thread; flush waits for it within a time limit, and
 * destroying the store waits for the last rewrite. The tests hold or fail the step named "Publish
 * panel settings" through the process's file step hook, which has to be cleared afterwards.
 * BubbleSettings keeps no copies, so a value put into the store shows at the next read.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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
    // This scope ends the first store before the file is inspected; without that the rewrite could
    // still be under way.
    PanelSettings store(dir.path());
    store.observe([&](const std::string& key) { heard.push_back(key); });
    store.set("VelmarBubbleSize", 72);
    store.set("VelmarBubbleShape", "rounded");
    store.set("VelmarBubbleShape", nullptr);
    EXPECT_EQ(store.get("VelmarBubbleSize"), 72);
    // Ending the store waits for its last rewrite.
  }
  // One call for each set, in order, and storing null to remove a value counts as a change too.
  EXPECT_EQ(heard, (std::vector<std::string>{"VelmarBubbleSize", "VelmarBubbleShape", "VelmarBubbleShape"}));
  struct stat st{};
  ASSERT_EQ(::stat((dir / kPanelSettingsFile).c_str(), &st), 0);
  // Only the owner may read or write the file; the mask strips the file type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PanelSettings again(dir.path());
  EXPECT_EQ(again.get("VelmarBubbleSize"), 72);
  EXPECT_TRUE(again.get("VelmarBubbleShape").is_null());
}

// Holds every publishing step of the settings file until opened.
class PublishGate {
 public:
  PublishGate() {
    // The hook runs on the thread that performs the step. Returning 0 lets the step go on, while
    // an errno value makes it fail.
    set_fs_step_hook([this](std::string_view step) {
      if (step != "Publish panel settings") return 0;
      std::unique_lock hold(lock_);
      threads_.push_back(std::this_thread::get_id());
      // Announced before waiting, so that wait_for can return while the step is still held.
      changed_.notify_all();
      // Waiting gives up the mutex, which open() needs. The time limit keeps a failing test from
      // hanging.
      changed_.wait_for(hold, std::chrono::seconds(10), [&] { return open_; });
      return 0;
    });
  }
  ~PublishGate() {
    // Held steps are let go first; then the hook, which refers to this object, is removed.
    open();
    set_fs_step_hook({});
  }
  void open() {
    std::lock_guard hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `n` publishing steps have begun; their threads.
  std::vector<std::thread::id> wait_for(std::size_t n) {
    std::unique_lock hold(lock_);
    // When the limit passes this returns with fewer than n threads, so callers check the size.
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return threads_.size() >= n; });
    return threads_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::thread::id> threads_;
  bool open_ = false;
};

TEST(PanelSettingsStore, RewritesOffTheCallingThreadAndEndsWithTheNewestValues) {
  test::TempDir dir;
  PanelSettings store(dir.path());
  // Declared after the store and so destroyed before it: the gate is open by the time the store
  // waits for its last rewrite.
  PublishGate gate;
  store.set("VelmarBubbleSize", 40);
  // The change is kept at once while its rewrite is held on another thread.
  EXPECT_EQ(store.get("VelmarBubbleSize"), 40);
  const auto first = gate.wait_for(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0], std::this_thread::get_id());
  // The file appears only with the publishing step, which is still held.
  EXPECT_FALSE(std::filesystem::exists(dir / kPanelSettingsFile));

  // Changes made meanwhile are written together, after the held one.
  for (double size : {56, 72, 96}) store.set("VelmarBubbleSize", size);
  store.set("VelmarBubbleShape", "rounded");
  // False says that the time ran out with a rewrite unfinished.
  EXPECT_FALSE(store.flush(std::chrono::milliseconds(50)));
  gate.open();
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  // Five changes made two writes: one for the 40, and one for the three sizes and the shape that
  // came while it was held.
  EXPECT_EQ(gate.wait_for(2).size(), 2u);
  PanelSettings again(dir.path());
  EXPECT_EQ(again.get("VelmarBubbleSize"), 96);
  EXPECT_EQ(again.get("VelmarBubbleShape"), "rounded");
}

TEST(PanelSettingsStore, DamagedFileReadsAsEmptyAndAFailedWriteIsReportedAndRetried) {
  test::TempDir dir;
  // A cut-off object, an array, a bare text and an empty file: none holds an object, so each gives
  // a store without values.
  for (const char* damaged : {"{", "[1,2]", "\"text\"", ""}) {
    test::write_file(dir / kPanelSettingsFile, damaged);
    PanelSettings store(dir.path());
    EXPECT_TRUE(store.get("VelmarBubbleSize").is_null()) << damaged;
  }
  PanelSettings store(dir.path());
  std::mutex lock;
  std::vector<std::string> failures;
  store.on_write_failed([&](const NativeError& e) {
    // The report may come from the writing thread, so the list is guarded.
    std::lock_guard hold(lock);
    failures.push_back(e.text());
  });
  store.set("VelmarBubbleSize", 40);
  // The 40 has to be on disk before failures begin, as the file is later expected to still hold
  // it.
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  set_fs_step_hook([](std::string_view step) { return step == "Publish panel settings" ? EIO : 0; });
  store.set("VelmarBubbleSize", 96);
  // True although the write failed: flush tells that the writer has finished, not that it
  // succeeded.
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  set_fs_step_hook({});
  EXPECT_EQ(store.get("VelmarBubbleSize"), 96);
  {
    std::lock_guard hold(lock);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Publish panel settings"), std::string::npos) << failures[0];
  }
  // A failed publish leaves the former file whole, so a new store reads 40 while the running one
  // keeps 96.
  EXPECT_EQ(PanelSettings(dir.path()).get("VelmarBubbleSize"), 40);
  // The next change writes every value the store holds.
  store.set("VelmarBubbleShape", "squircle");
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  PanelSettings again(dir.path());
  // Only the shape was set since the failure, so the size got here because the whole set of values
  // is rewritten.
  EXPECT_EQ(again.get("VelmarBubbleSize"), 96);
  EXPECT_EQ(again.get("VelmarBubbleShape"), "squircle");
  std::lock_guard hold(lock);
  EXPECT_EQ(failures.size(), 1u);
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
    // Called after the store has changed, so each row reads the new value instead of one captured
    // with the table.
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
  // A stored 50 is a number but not an accepted size, so it reads as 56, and the text "72" is not
  // converted. For the switches the number 0 counts as false, while the text "no" is no switch
  // value and gives the default, true.
  for (const auto& c : cases) {
    store.set(c.key, c.stored);
    EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored.dump();
  }

  store.set("VelmarBubbleDisplays", "A");
  EXPECT_FALSE(s.selected_displays());
  // An entry of the wrong type is left out without spoiling the rest, both here and among the
  // centres below.
  store.set("VelmarBubbleDisplays", Json::array({"A", 3, "B"}));
  EXPECT_EQ(s.selected_displays(), (std::vector<std::string>{"A", "B"}));
  store.set("VelmarBubbleCenters", Json{{"A", "{1, 2}"}, {"B", 7}});
  EXPECT_EQ(s.centres(), (std::map<std::string, std::string>{{"A", "{1, 2}"}}));
}

}  // namespace
}  // namespace velmar::panels
