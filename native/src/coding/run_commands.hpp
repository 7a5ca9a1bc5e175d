#pragma once
// The page's commands that run work in a workspace's copy: a sandboxed
// check, a preview server, and the stop of both. What previews need of the
// application (PreviewSettings) is registered by the app.
#include <filesystem>
#include <memory>

#include "catalogue/handler_table.hpp"
#include "support/wait_clock.hpp"

namespace velmar::coding {

struct PreviewSettings {
  // Our own executable, absolute: the relay of previews and the first
  // program of checks.
  std::filesystem::path relay;
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
};

void register_run_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::coding
