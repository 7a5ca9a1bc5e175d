#pragma once
// What every coding command checks before its own work: the caller is the
// window `main`, the owner record is well formed, the state exists.
#include <memory>

#include "catalogue/command_context.hpp"
#include "coding/coding_state.hpp"

namespace velmar::coding {

struct CommandPrelude {
  RunOwner owner;
  std::shared_ptr<CodingState> state;
};

Result<CommandPrelude, NativeError> command_prelude(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::coding
