// The shell's own operations that the page library calls under
// "plugin:<plugin>|<operation>" names: events, base directories, window.
#include <glib.h>

#include "app/config_dir.hpp"
#include "app/shell/gtk_shell.hpp"

namespace velmar::app {

namespace {
catalogue::Answer bad_args(const std::string& name, const char* what) {
  return catalogue::answer_error_text("invalid args for command `" + name + "`: " + what);
}
}  // namespace

catalogue::Answer GtkShell::handle_plugin(const std::string& name, const nlohmann::json& args, const View& caller) {
  if (name == "plugin:event|listen") {
    ListenerTarget target;
    if (!args.contains("event") || !args["event"].is_string() || !args.contains("handler") ||
        !args["handler"].is_number_unsigned() || !parse_listener_target(args.value("target", nlohmann::json()), target))
      return bad_args(name, "expected event, target and handler");
    return Json(events_.listen(caller.label, args["event"].get<std::string>(), std::move(target),
                                         args["handler"].get<std::uint64_t>()));
  }
  if (name == "plugin:event|unlisten") {
    if (!args.contains("event") || !args["event"].is_string() || !args.contains("eventId") ||
        !args["eventId"].is_number_unsigned())
      return bad_args(name, "expected event and eventId");
    events_.unlisten(caller.label, args["event"].get<std::string>(), args["eventId"].get<std::uint32_t>());
    return Json(nullptr);
  }
  if (name == "plugin:event|emit_to") {
    catalogue::EventTarget target;
    if (!args.contains("event") || !args["event"].is_string() ||
        !parse_event_target(args.value("target", nlohmann::json()), target))
      return bad_args(name, "expected target and event");
    const auto event = args["event"].get<std::string>();
    if (!view_may_emit(caller.label, event))
      return catalogue::answer_error_text("The web view " + caller.label + " may not send " + event);
    deliver_from(event, args.value("payload", nlohmann::json()), target, caller.label);
    return Json(nullptr);
  }
  if (name == "plugin:path|resolve_directory") {
    const auto which = args.value("directory", std::string());
    if (which == "Home") return Json(g_get_home_dir());
    if (which == "AppConfig") {
      auto dir = app_config_dir();
      if (!dir) return catalogue::answer_error_text(dir.error());
      return Json(dir->string());
    }
    return bad_args(name, "unknown directory");
  }

  GtkWindow* window = caller.window;
  if (!window) return catalogue::answer_error_text("window not found");
  if (name == "plugin:window|close") {
    gtk_window_close(window);
  } else if (name == "plugin:window|destroy") {
    closing_ = true;
    gtk_widget_destroy(GTK_WIDGET(window));
    if (window == main_window_) main_window_ = nullptr;
  } else if (name == "plugin:window|start_dragging") {
    if (!last_press_.valid) return catalogue::answer_error_text("no pointer press to drag from");
    gtk_window_begin_move_drag(window, last_press_.button, last_press_.x_root, last_press_.y_root, last_press_.time);
  } else if (name == "plugin:window|toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  } else if (name == "plugin:window|request_user_attention") {
    gtk_window_set_urgency_hint(window, args.contains("value") && !args["value"].is_null());
  } else {
    return catalogue::answer_error_text("Command " + name + " not found");
  }
  return Json(nullptr);
}

}  // namespace velmar::app
