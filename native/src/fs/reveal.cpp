#include "fs/reveal.hpp"

#include <gio/gio.h>

#include "fs/authorize.hpp"
#include "fs/legacy_pool_task.hpp"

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

}  // namespace

Result<Ok, std::string> reveal_in_file_manager(const fs::path& path) {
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
  const bool declined = error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  std::string message = declined ? "The system could not show the item in the file manager"
                                 : "Failed to show in file manager: " +
                                       std::string(error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return fail(std::move(message));
}

boost::asio::awaitable<catalogue::Answer> show_in_finder(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  const fs::path requested(args.text("path"));
  StateRegistry& states = ctx.states();
  co_return co_await run_legacy_pool_task(ctx, "Show in file manager task failed: ", [&]() -> catalogue::Answer {
    auto path = authorize_existing_for_roles(states, requested, kLocalResourceRoles);
    if (!path) return catalogue::answer_error_text(legacy_error(path.error()));
    auto shown = reveal_in_file_manager(path->path);
    if (!shown) return catalogue::answer_error_text(shown.error());
    return Json(nullptr);
  });
}

}  // namespace velmar
