#include "catalogue/dispatcher.hpp"

#include "catalogue/body_guard.hpp"

namespace velmar::catalogue {

bool Dispatcher::dispatch(Request request, Responder respond) {
  auto id = find_command(request.name);
  if (!id) return false;
  const CommandEntry& s = command_entry(*id);

  if (s.kind == ExecKind::MainThread) {
    auto args = decode_args(s, std::move(request.payload), request.window_label);
    if (!args) {
      respond(answer_error_text(std::move(args).error()));
      return true;
    }
    if (!handlers_.implemented(*id)) {
      respond(unsupported_answer(s.name));
      return true;
    }
    respond(guarded(s.name, [&] { return handlers_.main_thread_handler(*id)(context_, *args); }));
    return true;
  }

  // task and pool: decoding happens inside the task too, so its failures
  // arrive the same way as the body's.
  context_.runtime().spawn(
      [this, id = *id, &s, request = std::move(request), respond = std::move(respond)]() mutable
      -> boost::asio::awaitable<void> {
        auto args = decode_args(s, std::move(request.payload), request.window_label);
        if (!args) {
          respond(answer_error_text(std::move(args).error()));
          co_return;
        }
        if (!handlers_.implemented(id)) {
          respond(unsupported_answer(s.name));
          co_return;
        }
        // co_await cannot sit in a lambda of `guarded`: the same two
        // catches, written out.
        Answer answer = fail(nlohmann::json());
        try {
          answer = co_await handlers_.task_handler(id)(context_, std::move(*args));
        } catch (const std::exception& e) {
          answer = body_failure(s.name, e.what());
        } catch (...) {
          answer = body_failure(s.name, "the command failed unexpectedly");
        }
        respond(std::move(answer));
      });
  return true;
}

}  // namespace velmar::catalogue
