/*
 * Opens targets through GIO and tells whether a file's content type is one the system would run. A
 * target becomes a URI first, then goes to the named application or to the URI's default handler;
 * errors from these steps meet in one GError that take_error_text words and frees.
 */
#include "platform/gio_launcher.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <array>

#include "platform/gio_error.hpp"
#include "support/platform_words.hpp"

namespace velmar {

namespace {

// Content types the system would run rather than show, whatever the name.
constexpr std::array<const char*, 11> kExecutableContentTypes{
    "application/x-executable",    "application/x-sharedlib",     "application/x-shellscript",
    "application/x-desktop",       "application/vnd.flatpak",     "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo", "application/vnd.appimage",   "application/x-iso9660-appimage",
    "application/x-java-archive",  "application/x-ms-dos-executable"};

std::string uri_for_target(const std::string& target, GError** error) {
  if (!target.starts_with('/')) return target;
  g_autofree char* uri = g_filename_to_uri(target.c_str(), nullptr, error);
  return uri ? std::string(uri) : std::string();
}

class GioLauncher final : public Launcher {
 public:
  bool runs_as_program(const std::filesystem::path& path, std::string_view head) const override {
    g_autofree char* type = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()),
                                                 static_cast<gsize>(head.size()), nullptr);
    // g_content_type_is_a also accepts subtypes, so a type derived from a listed one counts too.
    for (const char* executable : kExecutableContentTypes)
      if (type && g_content_type_is_a(type, executable)) return true;
    return false;
  }

  Result<Ok, std::string> open(const std::string& target, bool /*background*/,
                               const std::optional<std::string>& app_id) override {
    GError* error = nullptr;
    const std::string uri = uri_for_target(target, &error);
    bool launched = false;
    if (!uri.empty()) {
      GAppLaunchContext* context = g_app_launch_context_new();
      if (app_id) {
        if (GDesktopAppInfo* app = g_desktop_app_info_new(app_id->c_str())) {
          // A one-element list on the stack that borrows the URI for this call, so it must not be
          // freed.
          GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
          launched = g_app_info_launch_uris(G_APP_INFO(app), &uris, context, &error);
          g_object_unref(app);
        } else {
          // The constructor gives no reason when it returns null. NOT_FOUND makes is_declined
          // true, so the user reads that the system could not open the target.
          g_set_error(&error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No application %s", app_id->c_str());
        }
      } else {
        launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
      }
      g_object_unref(context);
    }
    if (launched) return Ok{};
    return fail(take_error_text(error, platform_words::kTheSystemAtStart + " could not open the target",
                                "Failed to open target: "));
  }
};

}  // namespace

std::shared_ptr<Launcher> make_gio_launcher() { return std::make_shared<GioLauncher>(); }

}  // namespace velmar
