#include "platform/browser/page_website_data.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace velmar::platform {

namespace {

using Done = std::function<void(std::optional<std::string>)>;
using Answered = std::function<void(bool)>;

void on_cleared(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error))
    failure = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  if (*done) (*done)(std::move(failure));
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Answered> answered(static_cast<Answered*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*answered)(response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

}  // namespace

// The engine's HTTP cache and the sites' own caches; the rest of its cache
// directory (the HSTS list) is not cache the user clears.
std::vector<std::filesystem::path> DesktopPageWebsiteData::cache_folders() const {
  const std::filesystem::path base = setup_.cache_dir;
  return {base / "WebKitCache", base / "CacheStorage"};
}

void DesktopPageWebsiteData::clear_cache() {
  const auto caches = static_cast<WebKitWebsiteDataTypes>(
      WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE |
      WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE);
  // A zero time span: everything, whatever its age.
  webkit_website_data_manager_clear(page_data_manager(setup_), caches, 0, nullptr, nullptr, nullptr);
}

void DesktopPageWebsiteData::clear_all(Done done) {
  webkit_website_data_manager_clear(page_data_manager(setup_), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                    new Done(std::move(done)));
}

void DesktopPageWebsiteData::confirm_clear(Answered answered) {
  GtkWindow* parent = nullptr;
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
    parent = gtk_application_get_active_window(GTK_APPLICATION(app));
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "Clear Browsing Data?");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "This removes cookies, cache and saved site data from the Browser. You'll be "
                                  "signed out of every website.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL, "Clear", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Answered(std::move(answered)));
  gtk_widget_show(dialog);  // answered later: the command does not wait
}

}  // namespace velmar::platform
