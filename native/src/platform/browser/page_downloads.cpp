#include "platform/browser/page_downloads.hpp"

#include <memory>

#include "browser/browser_host.hpp"
#include "platform/browser/page_view.hpp"

namespace velmar::platform {

namespace {

constexpr const char* kFailedKey = "velmar-download-failed";
constexpr const char* kQuietKey = "velmar-download-quiet";

browser::PageHooks* hooks_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  return view ? view_hooks(view) : nullptr;
}

std::filesystem::path suggested_destination(const char* suggested_name) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path at = folder ? folder : g_get_home_dir();
  return suggested_name && *suggested_name ? at / suggested_name : at;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  browser::PageHooks* hooks = hooks_of(download);
  if (!hooks || !hooks->download_requested) {
    webkit_download_cancel(download);
    return TRUE;
  }
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* page = webkit_web_view_get_uri(view);
  const char* url = webkit_uri_request_get_uri(webkit_download_get_request(download));
  browser::DownloadRequest request{page ? std::optional<std::string>(page) : std::nullopt, url ? url : "",
                                   suggested_destination(suggested_name)};
  // A file already at the destination is never replaced: should one appear
  // after the name was chosen, the download fails instead.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_object_ref(download);
  hooks->download_requested(std::move(request), [download](std::optional<std::filesystem::path> destination) {
    if (destination) {
      webkit_download_set_destination(download, destination->c_str());
    } else {
      g_object_set_data(G_OBJECT(download), kQuietKey, GINT_TO_POINTER(1));
      webkit_download_cancel(download);
    }
    g_object_unref(download);
  });
  return TRUE;  // the destination follows once the user has chosen
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  g_object_set_data(G_OBJECT(download), cancelled ? kQuietKey : kFailedKey, GINT_TO_POINTER(1));
}

void on_finished(WebKitDownload* download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kQuietKey)) return;  // cancelled: no notice
  browser::PageHooks* hooks = hooks_of(download);
  if (!hooks || !hooks->download_finished) return;
  const bool failed = g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr;
  const char* destination = webkit_download_get_destination(download);
  std::optional<std::filesystem::path> final_path;
  if (destination && *destination) final_path = std::filesystem::path(destination);
  hooks->download_finished(!failed, final_path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void route_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velmar::platform
