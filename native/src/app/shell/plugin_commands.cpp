// The GTK side of the plugin operations: the caller's window.
#include "app/shell/gtk_shell.hpp"

namespace velmar::app {

// Adapts one GtkWindow to the operations a page may call on it. It owns neither the shell nor the
// window, so it must not outlive either.
class GtkShell::CallerWindow final : public WindowControls {
 public:
  CallerWindow(GtkShell& shell, GtkWindow* window) : shell_(shell), window_(window) {}

  void close() override { gtk_window_close(window_); }
  void destroy() override {
    // Set first, because gtk_widget_destroy runs the destroy handlers before it returns; close()
    // instead raises a delete-event, which a handler may refuse.
    shell_.closing_ = true;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  Result<Ok, std::string> start_dragging() override {
    const auto& press = shell_.last_press_;
    if (!press.valid) return fail(std::string("no pointer press to drag from"));
    gtk_window_begin_move_drag(window_, press.button, press.x_root, press.y_root, press.time);
    return Ok{};
  }
  void toggle_maximize() override {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  }
  void request_attention(bool on) override { gtk_window_set_urgency_hint(window_, on); }

 private:
  GtkShell& shell_;
  GtkWindow* window_;
};

catalogue::Answer GtkShell::handle_plugin(const std::string& name, const catalogue::Payload& payload,
                                          const View& caller) {
  if (!caller.window) return plugins_.handle(name, payload, caller.label, nullptr);
  // Lives on the stack for this one call, so handle() must not keep the pointer.
  CallerWindow window(*this, caller.window);
  return plugins_.handle(name, payload, caller.label, &window);
}

}  // namespace velmar::app
