#pragma once
// A private desktop data server for one test process: its own D-Bus
// session (the factories start by bus activation), its own home and XDG
// folders, a local calendar "Fixture Calendar" (red), a local calendar
// "Plain Calendar" (an unreadable colour) and a local address book
// "Fixture Contacts" with one vCard contact, Ada Lovelace. Every wait is
// bounded: a server that does not come up fails the test instead of hanging
// it; only missing server binaries skip it.
#include <gtest/gtest.h>
#include <libebook/libebook.h>
#include <libecal/libecal.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/service_consent.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace velmar::test {

inline constexpr const char* kFixtureCalendar = "fixture-calendar";
inline constexpr const char* kFixtureBook = "fixture-contacts";
// A calendar whose colour cannot be read (the data server gives every
// calendar some colour of its own).
inline constexpr const char* kPlainCalendar = "plain-calendar";
// Clients answer from the local store at once; waiting for "online" would
// wait out its whole limit, as a local store never reports it here.
inline constexpr guint32 kNoWait = static_cast<guint32>(-1);

// The user's answer, fixed for the test.
class FixedConsent final : public bridge::ServiceConsent {
 public:
  explicit FixedConsent(bridge::AccessState state) : state_(state) {}
  bridge::AccessState state(bridge::PersonalService) override { return state_; }
  bool request(bridge::PersonalService) override { return state_ == bridge::AccessState::Authorized; }

 private:
  bridge::AccessState state_;
};

inline bool eds_installed() {
  return std::filesystem::exists("/usr/libexec/evolution-source-registry") &&
         std::filesystem::exists("/usr/libexec/evolution-calendar-factory") &&
         std::filesystem::exists("/usr/libexec/evolution-addressbook-factory");
}

class EdsWorld {
 public:
  EdsWorld()
      : home_("HOME", (dir_ / "home").string()),
        config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
        data_("XDG_DATA_HOME", (dir_ / "data").string()),
        cache_("XDG_CACHE_HOME", (dir_ / "cache").string()),
        runtime_("XDG_RUNTIME_DIR", (dir_ / "run").string()),
        bus_("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "run" / "bus").string()) {
    for (const char* sub : {"home", "config/evolution/sources", "data", "cache", "run"})
      std::filesystem::create_directories(dir_ / sub);
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    write_source(kFixtureCalendar, "Fixture Calendar", "[Calendar]\nBackendName=local\nColor=#ff0000\nSelected=true\n");
    write_source(kPlainCalendar, "Plain Calendar", "[Calendar]\nBackendName=local\nColor=no colour at all\n");
    write_source(kFixtureBook, "Fixture Contacts", "[Address Book]\nBackendName=local\n");
  }

  ~EdsWorld() {
    bridge::install_service_consent(nullptr);
    registry_.reset();
    if (daemon_ > 0) {
      // GLib ends a process whose session bus goes away (some of the data
      // server's connections are made that way); this one outlives its bus.
      ::signal(SIGTERM, SIG_IGN);
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }

  // Starts the bus and waits (bounded) for the source registry to list the
  // fixture's sources. False with a test failure recorded otherwise.
  bool start() {
    const std::string address = "--address=unix:path=" + (dir_ / "run" / "bus").string();
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", address.c_str(), nullptr};
    if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      ADD_FAILURE() << "dbus-daemon could not be started";
      return false;
    }
    if (!wait_for([&] { return std::filesystem::exists(dir_ / "run" / "bus"); }, std::chrono::seconds(10))) {
      ADD_FAILURE() << "the private bus did not come up";
      return false;
    }
    // The bus ends with the test; its end must not end the test process.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    GError* error = nullptr;
    registry_ = bounded<ESourceRegistry>([&](GCancellable* c) { return e_source_registry_new_sync(c, &error); });
    if (!registry_) {
      ADD_FAILURE() << "the source registry did not start: " << (error ? error->message : "timed out");
      return false;
    }
    const bool listed = wait_for([&] {
      ESource* s = e_source_registry_ref_source(registry_.get(), kFixtureCalendar);
      ESource* b = e_source_registry_ref_source(registry_.get(), kFixtureBook);
      const bool both = s && b;
      if (s) g_object_unref(s);
      if (b) g_object_unref(b);
      if (!both) g_main_context_iteration(nullptr, FALSE);
      return both;
    }, std::chrono::seconds(20));
    if (!listed) ADD_FAILURE() << "the fixture's sources were not listed";
    return listed;
  }

  // A client of our own, apart from the one under test.
  std::unique_ptr<ECalClient, decltype(&g_object_unref)> calendar_client() {
    ESource* source = e_source_registry_ref_source(registry_.get(), kFixtureCalendar);
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kNoWait, nullptr, &error);
    g_object_unref(source);
    if (!client) ADD_FAILURE() << "calendar client: " << (error ? error->message : "none");
    return {client ? E_CAL_CLIENT(client) : nullptr, g_object_unref};
  }

  std::unique_ptr<EBookClient, decltype(&g_object_unref)> book_client() {
    ESource* source = e_source_registry_ref_source(registry_.get(), kFixtureBook);
    GError* error = nullptr;
    EClient* client = e_book_client_connect_sync(source, kNoWait, nullptr, &error);
    g_object_unref(source);
    if (!client) ADD_FAILURE() << "book client: " << (error ? error->message : "none");
    return {client ? E_BOOK_CLIENT(client) : nullptr, g_object_unref};
  }

  // Adds an iCalendar VEVENT (with Europe/Berlin known) to the fixture calendar.
  void add_event(const std::string& vevent) {
    auto client = calendar_client();
    ASSERT_TRUE(client);
    ICalTimezone* berlin = i_cal_timezone_get_builtin_timezone("Europe/Berlin");
    ASSERT_TRUE(e_cal_client_add_timezone_sync(client.get(), berlin, nullptr, nullptr));
    ICalComponent* comp = i_cal_component_new_from_string(vevent.c_str());
    ASSERT_NE(comp, nullptr);
    GError* error = nullptr;
    const bool added = e_cal_client_create_object_sync(client.get(), comp, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
    g_object_unref(comp);
    ASSERT_TRUE(added) << (error ? error->message : "");
  }

  void add_vcard(const std::string& vcard) {
    auto client = book_client();
    ASSERT_TRUE(client);
    EContact* contact = e_contact_new_from_vcard(vcard.c_str());
    GError* error = nullptr;
    const bool added = e_book_client_add_contact_sync(client.get(), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
    g_object_unref(contact);
    ASSERT_TRUE(added) << (error ? error->message : "");
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  void write_source(const char* uid, const char* name, const std::string& extension) {
    std::ofstream(dir_ / "config" / "evolution" / "sources" / (std::string(uid) + ".source"))
        << "[Data Source]\nDisplayName=" << name << "\nEnabled=true\nParent=local-stub\n\n" << extension;
  }

  template <class Done>
  static bool wait_for(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // A blocking GLib call cancelled after 30 s.
  template <class T, class Call>
  static std::unique_ptr<T, decltype(&g_object_unref)> bounded(Call call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    std::thread guard([&] {
      std::unique_lock hold(lock);
      if (!changed.wait_for(hold, std::chrono::seconds(30), [&] { return finished; })) g_cancellable_cancel(cancellable);
    });
    T* value = call(cancellable);
    {
      std::lock_guard hold(lock);
      finished = true;
    }
    changed.notify_all();
    guard.join();
    g_object_unref(cancellable);
    return {value, g_object_unref};
  }

  TempDir dir_;
  ScopedEnv home_, config_, data_, cache_, runtime_, bus_;
  pid_t daemon_ = -1;
  std::unique_ptr<ESourceRegistry, decltype(&g_object_unref)> registry_{nullptr, g_object_unref};
};

}  // namespace velmar::test
