/*
 * Binds the three update commands to the status, check and install functions and turns their
 * results into JSON answers.
 */
#include "app/update/commands.hpp"

#include "app/update/check.hpp"
#include "app/update/install.hpp"

namespace velmar::update {

void register_update_handlers(catalogue::HandlerTable& table) {
  using catalogue::Answer;
  using catalogue::CommandArgs;
  using catalogue::CommandContext;
  using catalogue::CommandId;

  table.main_thread(CommandId::update_status, [](CommandContext& ctx, const CommandArgs&) -> Answer {
    auto state = state_of(ctx);
    // Before the first stored check a status is built on the spot; nothing is fetched.
    return to_json(state->stored().value_or(status_of(*state, nullptr, std::nullopt, std::nullopt)));
  });
  table.task(CommandId::update_check, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    // A failed check still answers with a status, its `error` set, whereas a failed install
    // answers as a command error.
    co_return to_json(co_await check(ctx));
  });
  table.task(CommandId::update_install, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto done = co_await install(ctx, args.text("version"));
    if (!done) co_return catalogue::answer_error_text(std::move(done).error());
    co_return Json(nullptr);
  });
}

}  // namespace velmar::update
