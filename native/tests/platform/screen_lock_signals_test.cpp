// The desktop's walk-away notices reach the callback; look-alikes from the
// wrong sender, for another session or saying "off" do not. Each negative
// case is followed by a positive one on the same path: signals arrive in
// order, so a count of one when the positive arrives shows the negative was
// dropped, with no waiting for something not to happen.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/fake_bus_service.hpp"
#include "platform/screen_lock_signals.hpp"

namespace velmar {
namespace {

using test::FakeBusService;

constexpr const char* kManagerXml = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  </interface></node>)";
constexpr const char* kOurSession = "/org/freedesktop/login1/session/c7";

class ScreenLockSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session bus stands in for the system bus too: the watch is told
    // where each bus is, and the fakes own the names the real services own.
    const std::string bus = test::session_bus_address();
    watch = ScreenLockSignals::watch([this] { ++locks; }, {bus, bus});
    ASSERT_TRUE(listens());
  }
  // Signals are only sent once the watch listens: until then the bus may
  // route them before it holds the watch's subscriptions.
  bool listens() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!watch->listening() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    return watch->listening();
  }
  // Runs the main loop until `count` locks were seen (bounded).
  bool locks_reach(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (locks < count && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    return locks == count;
  }

  test::PrivateBus bus;
  int locks = 0;
  std::unique_ptr<ScreenLockSignals> watch;
};

TEST_F(ScreenLockSignalsTest, ScreenSaverTurningOnLocks) {
  FakeBusService saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "", {});
  ASSERT_TRUE(saver.running());
  saver.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", FALSE));
  saver.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
  EXPECT_TRUE(locks_reach(1));
}

TEST_F(ScreenLockSignalsTest, OnlyLogindItselfIsBelievedAboutSleepAndOurSession) {
  // An impostor on the bus sends logind's signals before logind exists.
  FakeBusService impostor("org.example.Impostor", "/x", "", {});
  ASSERT_TRUE(impostor.running());
  impostor.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                g_variant_new("(b)", TRUE));
  impostor.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);

  FakeBusService logind("org.freedesktop.login1", "/org/freedesktop/login1", kManagerXml,
                        [](const std::string&, GVariant*, GError**) { return g_variant_new("(o)", kOurSession); });
  ASSERT_TRUE(logind.running());
  // A watch made now learns its session from logind.
  watch = ScreenLockSignals::watch([this] { ++locks; }, {test::session_bus_address(), test::session_bus_address()});
  ASSERT_TRUE(listens());
  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", FALSE));
  logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", TRUE));
  EXPECT_TRUE(locks_reach(1));

  logind.emit("/org/freedesktop/login1/session/c8", "org.freedesktop.login1.Session", "Lock", nullptr);
  logind.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  EXPECT_TRUE(locks_reach(2));
}

}  // namespace
}  // namespace velmar
