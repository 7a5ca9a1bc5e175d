#pragma once
// A command context with its own states and a running task runtime, for
// bodies that move their work to the blocking pool. Events are dropped.
#include "catalogue/command_context.hpp"

namespace velmar::test {

class RunningContext : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view, Json, catalogue::EventTarget) override {}

 private:
  StateRegistry states_;
  Runtime runtime_{2, 4};
};

}  // namespace velmar::test
