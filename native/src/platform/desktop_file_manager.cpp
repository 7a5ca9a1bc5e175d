#include "platform/desktop_file_manager.hpp"

#include <gio/gio.h>

#include "platform/gio_error.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;

constexpr int kShowItemsTimeoutMs = 10000;

bool show_items(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
      nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

class DesktopFileManager final : public FileManager {
 public:
  Result<Ok, std::string> reveal(const fs::path& path) override {
    GError* error = nullptr;
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri && show_items(uri)) return Ok{};
    bool opened = false;
    if (uri) {
      const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
      g_autofree char* parent_uri = g_filename_to_uri(parent.c_str(), nullptr, &error);
      if (parent_uri) opened = g_app_info_launch_default_for_uri(parent_uri, nullptr, &error);
    }
    if (opened) return Ok{};
    return fail(take_error_text(error, "The system could not show the item in the file manager",
                                "Failed to show in file manager: "));
  }
};

}  // namespace

std::shared_ptr<FileManager> make_desktop_file_manager() { return std::make_shared<DesktopFileManager>(); }

}  // namespace velmar
