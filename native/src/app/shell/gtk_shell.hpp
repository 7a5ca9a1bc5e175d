#pragma once
// The desktop shell on GTK 3 and WebKitGTK: the application's web context
// with its three schemes, the window `main` and its web views, the event
// channel to the pages and the life-cycle hooks of the views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "app/app.hpp"
#include "app/shell/event_hub.hpp"
#include "app/shell/ipc_queue.hpp"
#include "app/shell/plugin_operations.hpp"
#include "app/shell/scheme_response.hpp"
#include "app/shell_port.hpp"

namespace velmar::app {

// Where the shell serves the app's own pages.
inline constexpr const char* kAppPagePrefix = "velmar://localhost/";

// How long the page of the window `main` has to show that it heard a close
// request. Its work after that (saving, asking the user) takes what it takes.
inline constexpr std::chrono::milliseconds kCloseAnswerLimit{5000};

// Hooks the shell calls on life-cycle events of the views.
struct ViewHooks {
  std::function<void()> main_page_load_started;
  std::function<void(const std::string& label)> web_process_terminated;
};

class GtkShell final : public ShellPort {
 public:
  struct Options {
    bool automation = false;  // test builds: the view is driven by WebDriver
  };

  GtkShell(App& app, GtkApplication* gtk_app, Options options, ViewHooks hooks);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Creates the window `main` with its web view showing the interface.
  bool create_main_window();
  GtkWindow* main_window() const { return main_window_; }
  // The overlay over the interface's view, where the browser's views go;
  // null once the window is gone.
  GtkOverlay* main_overlay() const { return main_window_ ? main_overlay_ : nullptr; }
  // The browser's controls strip: an app view of the window `main` showing
  // the app's own controls page (browser_controls.cpp).
  Result<WebKitWebView*, std::string> create_browser_controls();

  // Events of the core.
  void deliver_event(std::string_view event, const Json& payload,
                     const catalogue::EventTarget& target) override;
  void focus_main_window() override;
  void request_main_window_attention() override;
  bool main_window_active() const override { return main_active_.load(); }
  bool main_window_in_view() const override;
  std::string main_window_display() const override;
  void observe_main_window_activity(std::function<void()> fn) override { activity_observers_.push_back(std::move(fn)); }
  void keep_main_window_above(bool above) override;
  void request_quit() override;
  // A quit no one may be at the window to answer (a signal to end, a driver
  // gone): a page that does not answer in time is left without asking.
  void request_quit_unattended();

  // The invoke key of this launch (never logged).
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  // The test hooks library drives the views for WebDriver.
  friend struct ShellTestHooks;

  // Delivers an event naming its sender: kCoreSender or a web view's label.
  void deliver_from(std::string_view event, const Json& payload, const catalogue::EventTarget& target,
                    std::string_view source);

  // A destroyed view keeps its entry with both pointers null: callers up the
  // stack may still hold it, and commands it sent are then refused.
  struct View {
    std::string label;
    std::string window_label;
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
  };

  WebKitWebView* create_app_view(const std::string& label, const std::string& window_label, GtkWindow* window);
  const View* find_view(WebKitWebView* view) const;
  const View* find_view_by_label(const std::string& label) const;
  static bool shows_app_origin(WebKitWebView* view);

  // Scheme handlers (one file each).
  void handle_app_request(WebKitURISchemeRequest* request);
  void handle_ipc_request(WebKitURISchemeRequest* request);
  void handle_asset_request(WebKitURISchemeRequest* request);
  // A command the page sent as a script message (invoke_message.cpp).
  void handle_invoke_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);
  // The shell's own operations behind "plugin:…" names.
  class CallerWindow;
  catalogue::Answer handle_plugin(const std::string& name, const catalogue::Payload& payload, const View& caller);
  // Where a command's answer goes, on the main thread: back to the fetch
  // that asked, or to the script message the page sent. `refuse` answers
  // nothing the page could take for the command's own answer.
  struct Reply {
    std::function<void(SchemeResponse)> answer;
    std::function<void(const char* why)> refuse;
    // A fetch's only: the page's id for an answer that comes instead as the
    // argument of one script call, and that call (false when the page is no
    // app page any more). A script message's reply carries any answer in one
    // message already.
    std::string answer_id;
    std::function<bool(GVariant* arguments)> call_page;
    // A script message's only: puts the answer in the reply's one text.
    // Called on the worker an answer comes from, so that the main thread
    // does not copy and check a large body; `answer` does what is left.
    std::function<void(SchemeResponse&)> prepare;
  };
  // Whether the view may send commands: it shows the app origin and
  // presented this launch's invoke key. A wrong key is logged.
  bool accepts_commands_from(const View& caller, const char* key) const;
  // A checked caller's command with its body, whichever way it came.
  void accept_command(const View& caller, std::string name, std::string body, bool text_and_header, Reply reply);
  void run_ipc(const View& caller, std::string name, catalogue::Payload payload, Reply reply);
  // Parses a large body on the blocking pool and resumes on the main thread.
  void parse_off_main(std::function<catalogue::Payload()> parse, std::function<void(catalogue::Payload)> resume);

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_view_destroyed(GtkWidget* view, gpointer self);
  static void on_main_window_destroyed(GtkWidget* window, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_delete_event(GtkWidget* window, GdkEvent* event, gpointer self);
  static void on_active_changed(GObject* window, GParamSpec*, gpointer self);
  // The script that hands `name` to the page's listeners in `v`; empty when
  // none listens.
  std::string delivery_script(const View& v, const std::string& name, const Json& payload,
                              const catalogue::EventTarget& target, std::string_view source) const;

  // Closing the window `main` (close_request.cpp). The page decides while it
  // listens for close requests, but it must show that it heard within
  // kCloseAnswerLimit: a page that does not (a script that never ends, a
  // stopped or lost web process) cannot keep the window open, and the user
  // is told what may be lost and chooses.
  // Hands a close of the main window to the page when it listens for close
  // requests; false when the window may simply close.
  bool offer_close_to_page(bool attended = true);
  struct CloseRequest;
  bool close_request_pending() const;
  void close_request_answered(bool answered);
  // Lets go of the request's timer and dialog before the shell goes.
  void end_close_request();
  void show_page_not_answering();
  void close_without_page();
  static void on_responsive_changed(GObject* view, GParamSpec*, gpointer self);

  // A lost web process (page_lost.cpp): the page is reloaded, except when
  // it is lost again soon after a reload, when the user is offered the
  // reload instead of a window that keeps going blank.
  void reload_lost_page(const View& v);
  void offer_reload(const View& v);
  void end_reload_offer();

  App& app_;
  GtkApplication* gtk_app_;
  Options options_;
  ViewHooks hooks_;
  std::string invoke_key_;
  WebKitWebContext* context_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  GtkOverlay* main_overlay_ = nullptr;
  // Kept from the window's own notifications, so other threads can read it.
  std::atomic<bool> main_active_{false};
  std::vector<std::function<void()>> activity_observers_;
  std::map<std::string, View> views_;
  EventHub events_;
  PluginOperations plugins_{events_, [this](std::string_view event, const Json& payload,
                                            const catalogue::EventTarget& target, std::string_view source) {
                              deliver_from(event, payload, target, source);
                            }};
  IpcQueue ipc_queue_{[this](auto parse, auto resume) { parse_off_main(std::move(parse), std::move(resume)); }};
  bool automation_main_claimed_ = false;
  bool closing_ = false;  // the page allowed the window to close
  // The close request in flight; answers that arrive after the shell is gone
  // find it expired.
  std::shared_ptr<CloseRequest> close_request_;
  // When the window `main` last reloaded a lost page by itself, and the
  // offer to reload shown instead.
  std::optional<std::chrono::steady_clock::time_point> last_lost_reload_;
  GtkWidget* reload_offer_ = nullptr;
  // The view whose lost process closed the window: the engine goes on using
  // it once its signal has run, so it stays until the shell goes.
  WebKitWebView* lost_view_ = nullptr;
  // The last pointer press on an app view: moving the window by its drag
  // area starts from it.
  struct Press {
    bool valid = false;
    int button = 0;
    int x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
};

}  // namespace velmar::app
