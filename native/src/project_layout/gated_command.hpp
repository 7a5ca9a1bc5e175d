#pragma once
// The shape every journalled layout command shares: on the blocking pool,
// admit the root (which first settles interrupted work under it), find
// appstate.json, run the transaction and answer its receipt.
#include <filesystem>
#include <string>
#include <utility>

#include "catalogue/handler_table.hpp"
#include "fs/pool_task.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::project_layout {

// `run(root, app_state_path)` gives a result whose value has a `to_json`.
template <class Run>
boost::asio::awaitable<catalogue::Answer> run_gated_transaction(catalogue::CommandContext& ctx,
                                                                const catalogue::CommandArgs& args,
                                                                const AppStatePathFn& app_state_path,
                                                                std::string task_name, Run run) {
  co_return co_await answer_from_pool(ctx, std::move(task_name), [&]() -> Result<Json, NativeError> {
    VELMAR_TRY(std::filesystem::path root,
               authorize_project_layout_root(ctx.states(), args.text("rootPath"), app_state_path));
    VELMAR_TRY(std::filesystem::path state_path, app_state_path());
    VELMAR_TRY(auto receipt, run(root, state_path));
    return to_json(receipt);
  });
}

// Registers `body(ctx, args, app_state_path)` as the task command `id`.
template <class Body>
void register_gated(catalogue::HandlerTable& table, catalogue::CommandId id, AppStatePathFn app_state_path,
                    Body body) {
  table.task(id, [app_state_path = std::move(app_state_path), body](catalogue::CommandContext& ctx,
                                                                     catalogue::CommandArgs args) {
    return body(ctx, std::move(args), app_state_path);
  });
}

}  // namespace velmar::project_layout
