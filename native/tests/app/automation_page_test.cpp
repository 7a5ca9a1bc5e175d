// The bridge's page as the application wires it: a request waiting for the
// user's approval both marks the window as wanting the user and brings it
// forward, on the main thread.
#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/automation_page.hpp"
#include "automation/mcp_state.hpp"

namespace velmar::app {
namespace {

class RecordingShell final : public ShellPort {
 public:
  void deliver_event(std::string_view, const Json&, const catalogue::EventTarget&) override {}
  void focus_main_window() override { calls.push_back("focus"); }
  void request_main_window_attention() override { calls.push_back("attention"); }
  bool main_window_active() const override { return false; }
  void keep_main_window_above(bool above) override { calls.push_back(above ? "above" : "normal"); }
  void request_quit() override {}
  std::vector<std::string> calls;
};

void run_main_loop_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

TEST(AutomationPage, AnAttentionRequestWantsTheUserAndBringsTheWindowForward) {
  App app;
  RecordingShell shell;
  app.attach_shell(&shell);
  start_automation(app, "/nonexistent/velmar-config");
  auto state = app.states().try_get<automation::McpState>();
  ASSERT_TRUE(state);

  state->page()->request_attention();
  EXPECT_TRUE(shell.calls.empty()) << "window changes belong to the main loop, not the caller";
  run_main_loop_until([&] { return shell.calls.size() >= 2; });
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"attention", "focus"}));
  stop_automation(app);
}

}  // namespace
}  // namespace velmar::app
