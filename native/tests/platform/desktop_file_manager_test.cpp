#include "platform/desktop_file_manager.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fake_bus_service.hpp"
#include "platform/fake_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// The argument types here must agree with the "(as&s)" format that the handler unpacks: an array
// of strings, then one string.
constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)";

// A file manager on the session bus, on a connection and thread of its own,
// recording the URIs it was asked to show.
class FakeFileManager {
 public:
  // Returns only once serve() has finished its setup. owned_ is written before ready_ is set under
  // the mutex, so owns_name() can read it afterwards without a lock.
  FakeFileManager() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeFileManager() {
    // The quit is queued on the loop's own context instead of being called from here. serve()
    // reports ready before it enters the loop, and a direct quit in that gap would be lost. The
    // join must precede the unrefs, since the thread uses both objects.
    g_main_context_invoke(context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool owns_name() const { return owned_; }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve() {
    // Must come before the object is registered, because GDBus delivers method calls to the
    // context that was the thread's default at registration.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = nullptr;
    // Opens a separate connection, as g_bus_get_sync would hand out the one shared by the whole
    // process. Without an address or a connection bus stays null, and owns_name() then gives
    // false.
    if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
      bus = g_dbus_connection_new_for_address_sync(
          address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    if (bus) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      static const GDBusInterfaceVTable vtable{
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer self) {
            auto* fm = static_cast<FakeFileManager*>(self);
            GVariantIter* uris = nullptr;
            const char* startup = nullptr;
            g_variant_get(params, "(as&s)", &uris, &startup);
            const char* uri = nullptr;
            {
              // The "&s" strings point into the message, so each URI is copied into shown_ while
              // params is alive. The lock is for shown(), which is called from the test's thread.
              std::lock_guard lock(fm->mutex_);
              while (g_variant_iter_loop(uris, "&s", &uri)) fm->shown_.emplace_back(uri);
            }
            g_variant_iter_free(uris);
            // Sent after the URIs are recorded, so a caller that has its answer will find them in
            // shown().
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      // The name is requested after the object is registered, so that whoever sees the name can
      // already call ShowItems.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      if (reply) {
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        owned_ = code == 1;
        g_variant_unref(reply);
      }
      g_dbus_node_info_unref(info);
    }
    {
      // Reached with or without a bus, as the constructor would otherwise wait forever.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<std::string> shown_;
};

class DesktopFileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fake_applications_home();
    test::write_desktop_file(tmp / "docs" / "report.pdf", "%PDF-1.4\n");
  }
  std::string opened() { return test::wait_for_log(log); }

  // The bus comes first so that it is in place before files is made and goes away after it. log
  // needs tmp, and log_env needs log.
  test::PrivateBus bus;
  test::TempDir tmp;
  fs::path log = tmp / "opened.log";
  test::ScopedEnv log_env{"VELMAR_TEST_OPEN_LOG", log.string()};
  std::shared_ptr<FileManager> files = make_desktop_file_manager();
};

TEST_F(DesktopFileManagerTest, AsksTheFileManagerToShowTheItem) {
  FakeFileManager manager;
  ASSERT_TRUE(manager.owns_name());
  auto shown = files->reveal(tmp / "docs" / "report.pdf");
  ASSERT_TRUE(shown) << shown.error();
  // Built by GLib so that the expected text has the same escaping as a proper file URI.
  g_autofree char* uri = g_filename_to_uri((tmp / "docs" / "report.pdf").c_str(), nullptr, nullptr);
  EXPECT_EQ(manager.shown(), std::vector<std::string>{uri});
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(DesktopFileManagerTest, WithoutAFileManagerOpensTheParentFolder) {
  auto shown = files->reveal(tmp / "docs" / "report.pdf");
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(opened(), (tmp / "docs").string() + "\n");
}

TEST_F(DesktopFileManagerTest, APathThatNamesNoFileFails) {
  // GLib makes file URIs from absolute paths only, so a relative one has no URI to send.
  auto shown = files->reveal("relative/report.pdf");
  ASSERT_FALSE(shown);
  EXPECT_TRUE(shown.error().starts_with("Failed to show in file manager: ")) << shown.error();
}

TEST_F(DesktopFileManagerTest, AFileManagerThatNeverAnswersIsPassedOverAtItsLimitAndLeftAtTheQuit) {
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool quit;
  };
  // The first case has to run out its 300 ms. The second keeps the usual limit, so that the quit
  // is what ends the wait.
  const Case cases[] = {{"past its limit", std::chrono::milliseconds(300), false},
                        {"at the quit", kShowItemsLimit, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SilentBusService manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kInterface);
    ASSERT_TRUE(manager.running());
    // New for each case, because a DesktopCalls refuses further calls after cancel_all(). It is
    // declared before shown, whose task still uses it.
    DesktopCalls calls;
    auto bounded = make_desktop_file_manager(c.limit, calls);
    auto shown = std::async(std::launch::async, [&] { return bounded->reveal(tmp / "docs" / "report.pdf"); });
    if (c.quit) {
      // Without this wait the quit could come before the call starts, and the test would see a
      // refused call instead of an interrupted one.
      ASSERT_TRUE(manager.wait_asked(std::chrono::seconds(10))) << "the file manager was never asked";
      calls.cancel_all();
    }
    // FAIL() leaves the test, and the destructor of a std::async future waits for its task, so the
    // service must be released first or the test would hang.
    if (shown.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      manager.release();  // lets the reveal end, so that the case can
      FAIL() << "the reveal was still waiting for the file manager after 5 s";
    }
    auto answer = shown.get();
    if (c.quit) {
      ASSERT_FALSE(answer);
      EXPECT_NE(answer.error().find("quitting"), std::string::npos) << answer.error();
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(opened(), (tmp / "docs").string() + "\n") << "the folder is opened instead";
    }
  }
}

}  // namespace
}  // namespace velmar
