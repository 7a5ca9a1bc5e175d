/*
 * Asks the user whether a page may use the camera or microphone and settles WebKit's permission
 * request from the answer. The signal handler hands the request to a modal dialog and returns at
 * once, so the answer comes later. Allow takes the request back out of the dialog and grants it;
 * otherwise the request is still attached when the dialog is destroyed, and its release function
 * denies it.
 */
#include "platform/browser/media_capture.hpp"

#include <gtk/gtk.h>

namespace velmar::platform {

namespace {

constexpr const char* kAllow = "Allow";
constexpr const char* kDontAllow = "Don\u2019t Allow";

// Falls back to "this page" when there is no address, it can't be parsed, or it has no host, as
// with "about:blank".
std::string host_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  return host && *host ? host : "this page";
}

constexpr const char* kRequestKey = "velmar-media-request";

// The request goes with the dialog: a dialog gone without an Allow, closed
// or with its window, refuses it.
void refuse_and_release(gpointer request) {
  webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(request));
  g_object_unref(request);
}

void on_answer(GtkDialog* dialog, gint response, gpointer) {
  if (response == GTK_RESPONSE_ACCEPT) {
    // Stealing detaches the request without running `refuse_and_release`, so destroying the dialog
    // below can't deny what was just allowed. The reference passes to this function, which
    // therefore drops it.
    gpointer request = g_object_steal_data(G_OBJECT(dialog), kRequestKey);
    if (request) {
      webkit_permission_request_allow(WEBKIT_PERMISSION_REQUEST(request));
      g_object_unref(request);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  // Sharing the screen is not offered.
  if (webkit_user_media_permission_is_for_display_device(media)) return FALSE;
  const bool camera = webkit_user_media_permission_is_for_video_device(media);
  const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
  if (!camera && !microphone) return FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // For a view outside any window the topmost widget is not a window, and the dialog then gets no
  // parent.
  GtkWindow* parent = gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const std::string question = media_capture_question(host_of(view), camera, microphone);
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), kDontAllow, GTK_RESPONSE_REJECT, kAllow, GTK_RESPONSE_ACCEPT, nullptr);
  // Pressing Enter without choosing refuses.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  // The extra reference keeps the request alive after this handler returns; TRUE below tells
  // WebKit that it has been taken care of.
  g_object_set_data_full(G_OBJECT(dialog), kRequestKey, g_object_ref(request), refuse_and_release);
  g_signal_connect(dialog, "response", G_CALLBACK(on_answer), nullptr);
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

std::string media_capture_question(const std::string& host, bool camera, bool microphone) {
  const char* what = camera && microphone ? "your camera and microphone" : camera ? "your camera" : "your microphone";
  return "Allow \u201c" + host + "\u201d to use " + what + "?";
}

void prompt_media_capture(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
}

}  // namespace velmar::platform
