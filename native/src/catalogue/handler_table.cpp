/*
 * Keeps command bodies in two arrays indexed by the numeric CommandId, with the catalogue's kind
 * deciding which array serves a command. The dispatcher asks `implemented` before it fetches a
 * handler, since calling an empty std::function throws.
 */
#include "catalogue/handler_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmar::catalogue {

namespace {
void require_kind(CommandId id, bool main_thread) {
  const auto& s = command_entry(id);
  // Task and Pool share one array: for a Pool command the left side is false, so `task` passes and
  // `main_thread` aborts.
  if ((s.kind == ExecKind::MainThread) != main_thread) {
    std::fprintf(stderr, "Velmar: command %.*s registered with the wrong execution kind\n",
                 static_cast<int>(s.name.size()), s.name.data());
    std::abort();
  }
}
}  // namespace

void HandlerTable::main_thread(CommandId id, MainThreadHandler fn) {
  require_kind(id, true);
  main_[index(id)] = std::move(fn);
}

void HandlerTable::task(CommandId id, TaskHandler fn) {
  require_kind(id, false);
  task_[index(id)] = std::move(fn);
}

bool HandlerTable::implemented(CommandId id) const {
  return command_entry(id).kind == ExecKind::MainThread ? static_cast<bool>(main_[index(id)])
                                               : static_cast<bool>(task_[index(id)]);
}

Answer unsupported_answer(std::string_view command) {
  // An object with code and message, whereas decoding failures answer with a plain string.
  return fail(nlohmann::json{{"code", "unsupported"},
                             {"message", std::string(command) + " is not available in this build"}});
}

}  // namespace velmar::catalogue
