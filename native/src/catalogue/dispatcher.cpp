#include "catalogue/dispatcher.hpp"

#include <exception>

namespace velmar::catalogue {

namespace {
// A body that throws is a bug; the page still gets an answer.
Answer body_failure(const CommandEntry& entry, const char* what) {
  return fail(nlohmann::json{{"code", "io_error"},
                             {"operation", std::string(entry.name)},
                             {"path", nullptr},
                             {"message", what}});
}
}  // namespace

bool Dispatcher::dispatch(Request request, Responder respond) {
  auto id = find_command(request.name);
  if (!id) return false;
  const CommandEntry& s = command_entry(*id);

  if (s.kind == ExecKind::MainThread) {
    auto args = decode_args(s, request.payload, request.window_label);
    if (!args) {
      respond(answer_error_text(std::move(args).error()));
      return true;
    }
    if (!handlers_.implemented(*id)) {
      respond(unsupported_answer(s.name));
      return true;
    }
    try {
      respond(handlers_.main_thread_handler(*id)(context_, *args));
    } catch (const std::exception& e) {
      respond(body_failure(s, e.what()));
    }
    return true;
  }

  // task and pool: decoding happens inside the task too, so its failures
  // arrive the same way as the body's.
  context_.runtime().spawn(
      [this, id = *id, &s, request = std::move(request), respond = std::move(respond)]() mutable
      -> boost::asio::awaitable<void> {
        auto args = decode_args(s, request.payload, request.window_label);
        if (!args) {
          respond(answer_error_text(std::move(args).error()));
          co_return;
        }
        if (!handlers_.implemented(id)) {
          respond(unsupported_answer(s.name));
          co_return;
        }
        Answer answer = fail(nlohmann::json());
        try {
          answer = co_await handlers_.task_handler(id)(context_, std::move(*args));
        } catch (const std::exception& e) {
          answer = body_failure(s, e.what());
        }
        respond(std::move(answer));
      });
  return true;
}

}  // namespace velmar::catalogue
