/*
 * Sets up the task runtime and command table, and passes events to the shell on the main thread.
 */
#include "app/app.hpp"

#include <algorithm>

#include "platform/main_loop.hpp"
#include "support/processor_count.hpp"

namespace velmar::app {

namespace {
// One processor still gives 2 threads; 16 give 4.
unsigned task_threads() { return std::clamp(processor_count(), 2u, 4u); }
}  // namespace

App::App()
    : runtime_(std::make_unique<Runtime>(task_threads(), 8)), dispatcher_(handlers_, *this) {
  register_command_handlers(handlers_);
}

App::~App() { runtime_->shutdown(); }

void App::emit(std::string_view event, Json payload, catalogue::EventTarget target) {
  // The name is copied because delivery runs later; with no shell by then, the event is dropped.
  post_main([this, event = std::string(event), payload = std::move(payload), target = std::move(target)] {
    if (auto* s = shell()) s->deliver_event(event, payload, target);
  });
}

}  // namespace velmar::app
