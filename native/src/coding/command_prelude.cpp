#include "coding/command_prelude.hpp"

namespace velmar::coding {

Result<Prepared, NativeError> prepare(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  if (args.calling_window() != "main") return fail(NativeError::invalid("Coding controls belong to the main webview"));
  auto owner = RunOwner::from_json(args.json("owner"));
  if (!owner) return fail(NativeError::invalid(owner.error()));
  auto state = ctx.states().try_get<CodingState>();
  if (!state) return fail(NativeError::invalid("Coding workspaces unavailable"));
  return Prepared{std::move(*owner), std::move(state)};
}

}  // namespace velmar::coding
