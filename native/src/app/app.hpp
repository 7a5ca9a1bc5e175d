#pragma once
// The running application as command bodies and handlers see it: the
// process-wide states, the task runtime, the command table and the shell.
#include <atomic>
#include <memory>
#include <string>

#include "app/shell_port.hpp"
#include "catalogue/command_context.hpp"
#include "catalogue/dispatcher.hpp"
#include "catalogue/handler_table.hpp"

namespace velmar::app {

class App final : public catalogue::CommandContext {
 public:
  App();
  ~App() override;

  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return *runtime_; }
  // Safe from any thread: delivery is posted to the main thread.
  void emit(std::string_view event, Json payload, catalogue::EventTarget target) override;
  // Every answer goes to a page through the bridge.
  bool takes_packed_listings() const override { return true; }

  catalogue::Dispatcher& dispatcher() { return dispatcher_; }
  const catalogue::HandlerTable& handlers() const { return handlers_; }

  // The shell is attached once it exists and lives until exit.
  void attach_shell(ShellPort* shell) { shell_.store(shell); }
  ShellPort* shell() const { return shell_.load(); }

  // The App behind a command context (every context in this process is one).
  static App& from(catalogue::CommandContext& ctx) { return static_cast<App&>(ctx); }

 private:
  StateRegistry states_;
  std::unique_ptr<Runtime> runtime_;
  catalogue::HandlerTable handlers_;
  catalogue::Dispatcher dispatcher_;
  std::atomic<ShellPort*> shell_{nullptr};
};

// Fills the table with the bodies of every area in this build.
void register_command_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::app
