/*
 * Finds the desktop applications that can open an address, launches one of them, and shows the
 * prompt that asks the user first. Lookups and launches run through `calls_` under the time limit
 * with their own copies of the arguments, and an outcome without a value becomes an empty answer
 * or an error text. The prompt does not go through `calls_`: it is built directly in the calling
 * thread and delivers its answer later through a callback.
 */
#include "platform/browser/gio_outside_apps.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "browser/app_links.hpp"
#include "platform/gio_error.hpp"
#include "support/platform_words.hpp"

namespace velmar::platform {

namespace {

using browser::AppLinkAnswer;
using browser::DesktopApp;

// Positive on purpose: GTK's own response codes are negative, so closing the dialog can never look
// like one of these buttons.
enum PromptButton { kOpen = 1, kAlwaysOpen = 2 };

// The content type GIO looks applications up by: a local file's own type,
// otherwise the scheme's handler type.
std::string handler_type(const std::string& url) {
  // Null when the text has no scheme; the empty type returned then reads as "no application" in
  // both lookups.
  g_autofree char* scheme = g_uri_parse_scheme(url.c_str());
  if (!scheme) return {};
  if (g_ascii_strcasecmp(scheme, "file") == 0) {
    g_autoptr(GFile) file = g_file_new_for_uri(url.c_str());
    // This looks at the file itself, so a file that is missing or can't be read leaves `info` null
    // and also ends as the empty type.
    g_autoptr(GFileInfo) info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    const char* type = info ? g_file_info_get_content_type(info) : nullptr;
    return type ? std::string(type) : std::string();
  }
  // Schemes are case-insensitive but the type name is matched as text, so "MAILTO:someone" has to
  // become "x-scheme-handler/mailto".
  g_autofree char* lower = g_ascii_strdown(scheme, -1);
  return std::string("x-scheme-handler/") + lower;
}

// Copies the texts into strings of its own, so the result stays valid after the GAppInfo is
// released. A value GIO doesn't have leaves its field empty, which `launch` relies on when it
// tests `path`.
DesktopApp described(GAppInfo* app) {
  DesktopApp d;
  if (const char* id = g_app_info_get_id(app)) d.id = id;
  if (G_IS_DESKTOP_APP_INFO(app))
    if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))) d.path = file;
  if (const char* name = g_app_info_get_display_name(app)) d.name = name;
  return d;
}

class GioOutsideApps final : public browser::OutsideApps {
 public:
  GioOutsideApps(std::chrono::milliseconds limit, DesktopCalls& calls) : limit_(limit), calls_(calls) {}

  std::optional<DesktopApp> default_for(const std::string& url) override {
    auto outcome = calls_.run(limit_, [url](GCancellable*) -> std::optional<DesktopApp> {
      const std::string type = handler_type(url);
      if (type.empty()) return std::nullopt;
      g_autoptr(GAppInfo) app = g_app_info_get_default_for_type(type.c_str(), FALSE);
      if (!app) return std::nullopt;
      return described(app);
    });
    // Two levels of optional fold into one here: no value from the call, and a call that finished
    // but found no application, both come back as nullopt.
    return outcome.value ? *outcome.value : std::nullopt;
  }

  std::vector<DesktopApp> all_for(const std::string& url) override {
    auto outcome = calls_.run(limit_, [url](GCancellable*) {
      std::vector<DesktopApp> found;
      const std::string type = handler_type(url);
      if (type.empty()) return found;
      GList* apps = g_app_info_get_all_for_type(type.c_str());
      for (GList* it = apps; it; it = it->next) found.push_back(described(G_APP_INFO(it->data)));
      // The list and the applications in it belong to the caller, so both are released; `found`
      // holds only copies by now.
      g_list_free_full(apps, g_object_unref);
      return found;
    });
    return outcome.value ? std::move(*outcome.value) : std::vector<DesktopApp>{};
  }

  Result<Ok, std::string> launch(const DesktopApp& target, const std::string& url) override {
    auto outcome = calls_.run(limit_, [target, url](GCancellable*) -> Result<Ok, std::string> {
      // The entry's file is preferred because it names one exact desktop entry; the id is looked
      // up only when no path is known.
      GDesktopAppInfo* app = target.path.empty() ? g_desktop_app_info_new(target.id.c_str())
                                                 : g_desktop_app_info_new_from_filename(target.path.c_str());
      if (!app) return fail("Failed to open target: no application " + target.id);
      GError* error = nullptr;
      // A single list node on the stack that borrows the characters of `url`. The launch only
      // reads it, so nothing here is freed.
      GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
      GAppLaunchContext* context = g_app_launch_context_new();
      const bool launched = g_app_info_launch_uris(G_APP_INFO(app), &uris, context, &error);
      g_object_unref(context);
      g_object_unref(app);
      if (launched) return Ok{};
      return fail(take_error_text(error, platform_words::kTheSystemAtStart + " could not open the target",
                                  "Failed to open target: "));
    });
    if (!outcome.value) return fail(platform_words::kTheSystemAtStart + " could not open the target");
    return std::move(*outcome.value);
  }

  void ask(const DesktopApp& app, std::function<void(AppLinkAnswer)> answered) override {
    const auto texts = browser::app_link_prompt_texts(app.name);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", texts.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.message.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), texts.open.c_str(), kOpen, texts.always.c_str(), kAlwaysOpen,
                           texts.cancel.c_str(), GTK_RESPONSE_CANCEL, nullptr);
    // The dialog has no parent window to stay in front of, so it is kept above other windows
    // instead.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The callback has to survive until the user answers, long after this method returns. The
    // signal connection owns this heap copy and deletes it when the handler goes away with the
    // dialog, so it is freed even if no answer was given.
    auto* held = new std::function<void(AppLinkAnswer)>(std::move(answered));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          auto* fn = static_cast<std::function<void(AppLinkAnswer)>*>(data);
          // Only the two opening buttons open; closing or anything else cancels.
          const AppLinkAnswer answer = response == kOpen         ? AppLinkAnswer::Open
                                       : response == kAlwaysOpen ? AppLinkAnswer::AlwaysOpen
                                                                 : AppLinkAnswer::Cancel;
          (*fn)(answer);
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(AppLinkAnswer)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }

 private:
  std::chrono::milliseconds limit_;
  // Held by reference, so it has to outlive this object.
  DesktopCalls& calls_;
};

}  // namespace

std::shared_ptr<browser::OutsideApps> make_gio_outside_apps(std::chrono::milliseconds limit, DesktopCalls& calls) {
  return std::make_shared<GioOutsideApps>(limit, calls);
}

}  // namespace velmar::platform
