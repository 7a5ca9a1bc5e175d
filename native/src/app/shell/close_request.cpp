// Closing the window `main`. While the page listens for close requests it
// decides (it saves, and asks the user when something cannot be saved), but
// only a page that answers can: the request is handed to it with a bound,
// and a page that does not show it heard in time, or whose web process the
// engine finds unresponsive or loses, no longer keeps the window open. The
// user is told that its unsaved text may be lost and chooses to wait or to
// quit; quitting then runs the same exit sequence, which saves what the core
// holds itself. A quit no one may be at the window for ends without asking.
#include <cstdio>

#include "app/shell/gtk_shell.hpp"
#include "app/shell/window_question.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

namespace {

constexpr const char* kCloseRequestedEvent = "velmar://close-requested";

// What the user reads when the page cannot take part in closing.
constexpr const char* kNotAnsweringTitle = "Velmar is not responding";
constexpr const char* kNotAnswering = "The Velmar window is not responding.";
constexpr const char* kNotAnsweringDetail =
    "Velmar cannot reach the open document to save it: unsaved changes in it may be lost if you quit now.";
constexpr const char* kWait = "_Wait";
constexpr const char* kQuitAnyway = "_Quit Anyway";

}  // namespace

struct GtkShell::CloseRequest {
  unsigned asked = 0;  // the number of the latest hand-over to the page
  bool pending = false;
  bool attended = true;  // whether the latest request came from someone at the window
  guint deadline = 0;
  GtkWidget* dialog = nullptr;
};

namespace {

// One hand-over's answer finds its request only while the shell stands.
struct Hearing {
  std::weak_ptr<void> request;
  GtkShell* shell;
  unsigned number;
};

}  // namespace

bool GtkShell::close_request_pending() const { return close_request_ && close_request_->pending; }

bool GtkShell::offer_close_to_page(bool attended) {
  const std::string main(config::kMainWindow.label);
  if (!main_window_ || closing_) return false;
  if (!close_request_) close_request_ = std::make_shared<CloseRequest>();
  CloseRequest& request = *close_request_;
  // A signal's quit still waiting on the page stays unattended when someone
  // closes the window meanwhile: the app must not end up waiting on a dialog.
  request.attended = attended && (!request.pending || request.attended);
  if (request.dialog) {
    if (!attended) {
      close_without_page();
      return true;
    }
    gtk_window_present(GTK_WINDOW(request.dialog));
    return true;
  }
  const View* v = find_view_by_label(main);
  if (!v || !shows_app_origin(v->view)) return false;
  std::string script = delivery_script(*v, kCloseRequestedEvent, nullptr, catalogue::EventTarget::window(main),
                                       kCoreSender);
  if (script.empty()) return false;
  request.pending = true;
  // The script ends once the page's listeners have run their first step:
  // its end is the page's answer. It goes to a page the engine found
  // unresponsive too: one that comes back hears the close and decides.
  auto* hearing = new Hearing{close_request_, this, ++request.asked};
  webkit_web_view_evaluate_javascript(
      v->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Hearing> hearing(static_cast<Hearing*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        // A listener that threw still ran: the page is there.
        const bool answered =
            !error || g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED);
        if (error) g_error_free(error);
        auto alive = hearing->request.lock();
        if (alive && hearing->number == static_cast<CloseRequest*>(alive.get())->asked)
          hearing->shell->close_request_answered(answered);
      },
      hearing);
  // Someone at the window is asked at once when the engine already found
  // the web process unresponsive; a quit no one may be at the window for
  // gives the page its whole bound all the same.
  if (request.attended && !webkit_web_view_get_is_web_process_responsive(v->view)) {
    show_page_not_answering();
    return true;
  }
  // A close while one already waits keeps its bound: closing again and
  // again must not put off the question.
  if (request.deadline) return true;
  request.deadline = g_timeout_add(
      static_cast<guint>(kCloseAnswerLimit.count()),
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->close_request_->deadline = 0;
        if (shell->close_request_->pending) shell->show_page_not_answering();
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

void GtkShell::close_request_answered(bool answered) {
  CloseRequest& request = *close_request_;
  if (!request.pending) return;
  if (!answered) return show_page_not_answering();
  request.pending = false;
  if (request.deadline) g_source_remove(request.deadline);
  request.deadline = 0;
  // The page heard after all: its own close guard decides now.
  if (request.dialog) gtk_widget_destroy(request.dialog);
}

void GtkShell::on_responsive_changed(GObject* view, GParamSpec*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) && shell->close_request_pending() &&
      shell->close_request_->attended)
    shell->show_page_not_answering();
}

void GtkShell::show_page_not_answering() {
  CloseRequest& request = *close_request_;
  if (request.deadline) g_source_remove(request.deadline);
  request.deadline = 0;
  if (request.dialog || !main_window_) return;
  std::fprintf(stderr, "Velmar: the window's page did not answer its close request\n");
  if (!request.attended) return close_without_page();
  // A stray Enter keeps the window and whatever the page may still save.
  GtkWidget* dialog = make_window_question(
      main_window_, {GTK_MESSAGE_WARNING, kNotAnsweringTitle, kNotAnswering, kNotAnsweringDetail, kWait,
                     GTK_RESPONSE_CANCEL, kQuitAnyway, GTK_RESPONSE_CANCEL});
  request.dialog = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkShell*>(self)->close_request_->dialog = nullptr;
                   }),
                   this);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     if (response == GTK_RESPONSE_ACCEPT) return shell->close_without_page();
                     // Waiting: a page that comes back runs its close guard
                     // by itself; the next close asks again.
                     shell->close_request_->pending = false;
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkShell::close_without_page() {
  if (!main_window_ || closing_) return;
  std::fprintf(stderr, "Velmar: closing the window without its page\n");
  closing_ = true;
  // A page stuck in a script, or a stopped process, would outlive the app.
  if (const View* v = find_view_by_label(std::string(config::kMainWindow.label)))
    webkit_web_view_terminate_web_process(v->view);
  end_close_request();
  gtk_widget_destroy(GTK_WIDGET(main_window_));
  g_application_quit(G_APPLICATION(gtk_app_));
}

void GtkShell::end_close_request() {
  if (!close_request_) return;
  if (close_request_->deadline) g_source_remove(close_request_->deadline);
  if (GtkWidget* dialog = close_request_->dialog) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
  }
  close_request_.reset();
}

}  // namespace velmar::app
