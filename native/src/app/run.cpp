#include "app/run.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/automation_page.hpp"
#include "app/generated_context.hpp"
#include "app/menu.hpp"
#include "app/open_paths.hpp"
#include "app/publication_mode.hpp"
#include "app/quit_deadline.hpp"
#include "app/browser_host.hpp"
#include "app/setup.hpp"
#include "app/sheet_test_seam.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/shell_test_seam.hpp"
#include "app/single_instance.hpp"
#include "app/update/relaunch.hpp"
#include "app/usage.hpp"
#include "automation/stdio_server.hpp"
#include "cloud_account/account_resets.hpp"
#include "config/app_config.hpp"
#include "device_verification_ui/sheet_commands.hpp"
#include "panels/panel_settings.hpp"
#include "platform/canvas/canvas_video.hpp"
#include "platform/desktop_call.hpp"
#include "platform/gtk_file_dialogs.hpp"
#include "platform/gtk_review_sheet.hpp"
#include "platform/panels/quick_search_entry.hpp"
#include "sandbox/relay.hpp"

namespace velmar::app {

constinit SheetRequestForTests sheet_request_for_tests = nullptr;

namespace {
// Long enough for an encoder to finish the frame in hand on a loaded machine,
// well inside the whole exit's limit.
constexpr std::chrono::seconds kVideoStopLimit{5};

struct Windowed {
  App app;
  LaunchArgs launch;
  GtkShell::Options options;
  std::unique_ptr<GtkShell> shell;
  int status = 0;
  int quit_signals = 0;
};

std::string current_dir() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// The native sheets attach to the window `main` while the shell stands.
void register_sheet_host(Windowed& w) {
  w.app.states().manage(make_gtk_sheet_host(
      [w = &w]() -> void* { return w->shell ? w->shell->main_window() : nullptr; },
      [app = &w.app] {
        app->emit(device_verification_ui::kStateEvent, nullptr,
                  catalogue::EventTarget::webview(std::string(config::kMainWindow.label)));
      }));
}

void on_app_activate(GtkApplication* gtk_app, gpointer data) {
  auto* w = static_cast<Windowed*>(data);
  if (w->shell) return;
  ViewHooks hooks;
  // A new page never hears of the old page's AI work or voice session, and
  // holds no account state of the old one. Nor is it recording a shortcut:
  // the old page's recording, cut off, would leave the menu's items
  // reporting their activations instead of acting.
  hooks.main_page_load_started = [app = &w->app] {
    menu_recording().store(false);
    automation_page_gone(*app);
    cloud::account_renderer_loading(app->states());
  };
  hooks.web_process_terminated = [app = &w->app](const std::string& label) {
    if (label != config::kMainWindow.label) return;
    automation_page_gone(*app);
    cloud::account_renderer_unavailable(app->states());
  };
  w->shell = std::make_unique<GtkShell>(w->app, gtk_app, w->options, std::move(hooks));
  w->app.attach_shell(w->shell.get());
  register_sheet_host(*w);
  register_browser_host(w->app, *w->shell);
  // The window exists, and its page may start loading, before setup runs.
  // Its menu bar is built with it: a GTK window takes the application's bar
  // once, when it is first shown.
  std::string error;
  if (auto menu = install_menu(w->app, gtk_app); !menu) {
    error = menu.error();
  } else if (!w->shell->create_main_window()) {
    error = "the window main could not be created";
  } else if (auto done = setup(w->app, w->launch); !done) {
    error = done.error();
  } else if (sheet_request_for_tests) {
    sheet_request_for_tests(w->app);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    w->status = 1;
    g_application_quit(G_APPLICATION(gtk_app));
  }
}
// The desktop ends a session, and a terminal its foreground job, with a
// signal: it ends the event loop as Quit does, so the exit sequence stops the
// agent runs (each in a process group of its own, out of the signal's reach)
// and switches automation off instead of leaving both behind. A second
// signal does not wait for the page, nor does the first for a page that does
// not answer.
gboolean on_quit_signal(gpointer data) {
  auto* w = static_cast<Windowed*>(data);
  if (w->shell && w->quit_signals++ == 0) {
    w->shell->request_quit_unattended();
  } else {
    g_application_quit(g_application_get_default());
  }
  return G_SOURCE_CONTINUE;
}
}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);

  // The command-line modes claim the process before anything windowed
  // starts; the automation mode is asked first, by its first argument.
  if (auto code = automation::run_stdio_from_arguments(argc, argv)) return *code;
  if (auto code = sandbox::run_relay_from_arguments(argc, argv)) return *code;
  if (auto code = run_connection_cli({args.begin() + std::min<std::size_t>(1, args.size()), args.end()}, stderr))
    return *code;
  if (auto code = answer_help(args, stdout)) return *code;

  LaunchArgs launch{args, current_dir()};
  name_unopened_arguments(launch.args, launch.cwd, stderr);
  // After an update the old instance is on its way out; handing over to it
  // would lose the relaunch. The mark must not reach our own children.
  launch.relaunched = g_getenv(update::kRelaunchMark) != nullptr;
  g_unsetenv(update::kRelaunchMark);
  // A running instance takes this launch's files and raises its window.
  if (!launch.relaunched && try_hand_over(launch.args, launch.cwd)) return 0;

  // Global shortcuts and window placement rely on X11 (XWayland on Wayland).
  g_setenv("GDK_BACKEND", "x11", FALSE);
  build_generated_context();

  auto w = std::make_unique<Windowed>();
  w->launch = std::move(launch);
  w->options.automation = shell_test_seam.automation_requested && shell_test_seam.automation_requested(args);
  w->app.states().manage(std::make_shared<OpenPathQueue>());
  register_desktop_services(w->app.states());

  // GTK would end the process from inside the application's start-up, with
  // only its own warning, when there is no display to open.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "Velmar: building the application failed: cannot open display %s\n",
                 display && *display ? display : "(DISPLAY is not set)");
    return 1;
  }
  GtkApplication* gtk_app =
      gtk_application_new(std::string(config::kIdentifier).c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(gtk_app, "activate", G_CALLBACK(on_app_activate), w.get());
  std::vector<guint> signal_sources;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal_sources.push_back(g_unix_signal_add(sig, on_quit_signal, w.get()));
  const int loop_status = g_application_run(G_APPLICATION(gtk_app), 0, nullptr);

  for (guint source : signal_sources) g_source_remove(source);
  const int status = w->status != 0 ? w->status : loop_status;
  // Exit: nothing may reach the shell once it is gone, and no pool thread
  // may stay waiting on a dialog or a desktop service.
  arm_quit_deadline(kQuitLimit, status);
  // A sheet still open answers its request now; sheets belong to the thread
  // that owns the main context, which the stopped loop has given back.
  if (g_main_context_acquire(nullptr)) {
    end_open_sheet();
    // A movie still being made must not leave its private folder beside
    // the destination.
    if (!platform::stop_canvas_videos(kVideoStopLimit)) std::fprintf(stderr, "Velmar: a video export did not stop in time\n");
    g_main_context_release(nullptr);
  }
  desktop_calls().cancel_all();
  cancel_file_dialogs();
  stop_automation(w->app);
  cloud::account_renderer_unavailable(w->app.states());
  w->app.attach_shell(nullptr);
  w->shell.reset();
  // With the window gone a global shortcut must not open the panel.
  if (auto keys = w->app.states().try_get<platform::QuickSearchShortcutKeys>()) keys->stop();
  // A bubble dropped just before quitting keeps its place.
  if (auto settings = w->app.states().try_get<panels::PanelSettings>())
    (void)settings->flush(panels::kPanelSettingsFlushLimit);
  g_object_unref(gtk_app);
  update::restart_if_installed(w->app.states());
  return status;
}

}  // namespace velmar::app
