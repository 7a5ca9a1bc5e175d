#pragma once
// A command context for bodies that use only the process-wide states.
#include <cstdlib>

#include "catalogue/command_context.hpp"

namespace velmar::test {

class StatesOnlyContext : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  // Reaching for the runtime from such a body is a test bug.
  Runtime& runtime() override { std::abort(); }
  void emit(std::string_view, Json, catalogue::EventTarget) override {}

 private:
  StateRegistry states_;
};

}  // namespace velmar::test
