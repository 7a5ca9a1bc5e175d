/*
 * Shows an item in the user's file manager, or failing that opens its folder. reveal first runs
 * show_items as a time-limited desktop call over D-Bus; when that gives no success, it launches
 * the default application for the parent folder from the calling thread.
 */
#include "platform/desktop_file_manager.hpp"

#include <gio/gio.h>

#include "platform/gio_error.hpp"
#include "support/platform_words.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;

// True means the service replied without an error. No bus, no such service and a cancelled call
// all give false, which sends reveal to its fallback.
bool show_items(const std::string& uri, GCancellable* cancellable) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // The signature takes an array of URIs and a startup ID, left empty here. g_variant_new consumes
  // the builder, and the call takes over the floating parameters.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

class DesktopFileManager final : public FileManager {
 public:
  DesktopFileManager(std::chrono::milliseconds limit, DesktopCalls& calls) : limit_(limit), calls_(calls) {}

  Result<Ok, std::string> reveal(const fs::path& path) override {
    GError* error = nullptr;
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri) {
      auto shown = calls_.run(limit_, [item = std::string(uri)](GCancellable* c) { return show_items(item, c); });
      // A quit ends here instead of falling back, so no folder is opened while the application
      // closes.
      if (shown.end == DesktopCallEnd::Quitting)
        return fail("Failed to show in " + platform_words::kFileManager + ": Velmar is quitting");
      // A file manager that did not answer in time is passed over like a missing one.
      if (shown.value.value_or(false)) return Ok{};
    }
    bool opened = false;
    if (uri) {
      // For /home/u/a.txt this is /home/u; the root has no relative part and is opened itself.
      const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
      g_autofree char* parent_uri = g_filename_to_uri(parent.c_str(), nullptr, &error);
      if (parent_uri) opened = g_app_info_launch_default_for_uri(parent_uri, nullptr, &error);
    }
    if (opened) return Ok{};
    // If the path could not be made a URI, both attempts were skipped and error still holds that
    // first cause.
    return fail(take_error_text(error, platform_words::kTheSystemAtStart + " could not show the item in the " + platform_words::kFileManager,
                                "Failed to show in " + platform_words::kFileManager + ": "));
  }

 private:
  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace

std::shared_ptr<FileManager> make_desktop_file_manager(std::chrono::milliseconds limit, DesktopCalls& calls) {
  return std::make_shared<DesktopFileManager>(limit, calls);
}

}  // namespace velmar
