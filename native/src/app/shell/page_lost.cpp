// A web process that ends under a page (a crash, the memory limit, a kill).
// The page comes back by a reload; a page of the window `main` lost again
// soon after its reload would only go blank again and again, so the user is
// asked instead, and the window closes at once meanwhile (the lost page
// listens for nothing).
#include <cstdio>

#include "app/shell/gtk_shell.hpp"
#include "app/shell/window_question.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

namespace {

// A page lost again this soon after the last reload is not reloaded by itself.
constexpr std::chrono::seconds kLostAgainWithin{30};

constexpr const char* kLostTitle = "Velmar stopped";
constexpr const char* kLost = "The Velmar window stopped unexpectedly.";
constexpr const char* kLostDetail =
    "It stopped again soon after it was reloaded. Unsaved changes in the open document may be lost.";
constexpr const char* kQuit = "_Quit";
constexpr const char* kReload = "_Reload";

}  // namespace

void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const View* v = shell->find_view(view);
  if (!v) return;
  // A window closing without its page ends the page's process itself.
  if (shell->closing_) return;
  const bool main = v->label == config::kMainWindow.label;
  if (shell->hooks_.web_process_terminated) shell->hooks_.web_process_terminated(v->label);
  shell->events_.clear(v->label);
  // The user asked to close and the page is gone: nothing of it is left to
  // save, and a reload would only be asked to close again.
  // Closed from inside this signal, the view must outlive the window: the
  // engine tells it more about the ended process once the signal has run.
  if (main && shell->close_request_pending()) {
    if (!shell->lost_view_) shell->lost_view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
    return shell->close_without_page();
  }
  const auto now = std::chrono::steady_clock::now();
  if (main && shell->last_lost_reload_ && now - *shell->last_lost_reload_ < kLostAgainWithin)
    return shell->offer_reload(*v);
  if (main) shell->last_lost_reload_ = now;
  shell->reload_lost_page(*v);
}

void GtkShell::reload_lost_page(const View& v) {
  std::fprintf(stderr, "Velmar: Web Content process terminated; reloading webview %s\n", v.label.c_str());
  webkit_web_view_reload(v.view);
}

void GtkShell::offer_reload(const View& v) {
  if (reload_offer_ || !main_window_) return;
  std::fprintf(stderr, "Velmar: the web process of webview %s ended again soon after a reload\n", v.label.c_str());
  GtkWidget* dialog = make_window_question(main_window_, {GTK_MESSAGE_ERROR, kLostTitle, kLost, kLostDetail, kQuit,
                                                          GTK_RESPONSE_CLOSE, kReload, GTK_RESPONSE_ACCEPT});
  reload_offer_ = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkShell*>(self)->reload_offer_ = nullptr;
                   }),
                   this);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     const View* v = shell->find_view_by_label(std::string(config::kMainWindow.label));
                     if (response == GTK_RESPONSE_ACCEPT && v) {
                       shell->last_lost_reload_ = std::chrono::steady_clock::now();
                       return shell->reload_lost_page(*v);
                     }
                     // Closing the dialog any other way leaves the window
                     // as it is: empty, and closing at once.
                     if (response == GTK_RESPONSE_CLOSE) shell->close_without_page();
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkShell::end_reload_offer() {
  if (!reload_offer_) return;
  g_signal_handlers_disconnect_by_data(reload_offer_, this);
  gtk_widget_destroy(reload_offer_);
  reload_offer_ = nullptr;
}

}  // namespace velmar::app
