// The desktop's walk-away notices reach the callback; look-alikes from the
// wrong sender, for another session or saying "off" do not. Each negative
// case is followed by a positive one on the same path: signals arrive in
// order, so a count of one when the positive arrives shows the negative was
// dropped, with no waiting for something not to happen.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/temp_dir.hpp"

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

// Another user taking over the screen: logind marks our session inactive.
TEST_F(ScreenLockSignalsTest, OurSessionTurningInactiveLocks) {
  FakeBusService logind("org.freedesktop.login1", "/org/freedesktop/login1", kManagerXml,
                        [](const std::string&, GVariant*, GError**) { return g_variant_new("(o)", kOurSession); });
  ASSERT_TRUE(logind.running());
  watch = ScreenLockSignals::watch([this] { ++locks; }, {test::session_bus_address(), test::session_bus_address()});
  ASSERT_TRUE(listens());
  auto changed = [&](const char* path, const char* interface, const char* property, bool value) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", property, g_variant_new_boolean(value));
    logind.emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(sa{sv}as)", interface, &props, nullptr));
  };
  changed(kOurSession, "org.freedesktop.login1.Session", "Active", true);
  changed(kOurSession, "org.freedesktop.login1.Session", "IdleHint", false);
  changed("/org/freedesktop/login1/session/c8", "org.freedesktop.login1.Session", "Active", false);
  changed(kOurSession, "org.freedesktop.login1.Session", "Active", false);
  EXPECT_TRUE(locks_reach(1));
}

// A bus that takes the connection and never says a word of its handshake (a
// daemon that hung) must not hold the start of the app, nor its end.
TEST(ScreenLockSignalsSilentBus, WatchingReturnsAtOnceAndEndsWhileTheBusStaysSilent) {
  test::TempDir dir;
  const std::string path = (dir.path() / "silent-bus").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const std::string bus = "unix:path=" + path;

  // On a thread of its own, so that a watch that blocks fails the test
  // instead of hanging it; the thread then stays parked and is left behind.
  std::promise<void> returned;
  auto done = returned.get_future();
  std::thread([&bus, promise = std::move(returned)]() mutable {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    {
      auto watch = ScreenLockSignals::watch([] {}, {bus, bus});
      EXPECT_FALSE(watch->listening());
      g_main_context_iteration(context, FALSE);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    promise.set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "watching a silent bus blocked its caller";
  ::close(listener);
}

}  // namespace
}  // namespace velmar
