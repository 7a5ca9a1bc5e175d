#pragma once
// Command bodies by CommandId. Each module registers its own bodies; a
// command whose area is not built answers `unsupported`.
#include <array>
#include <boost/asio/awaitable.hpp>
#include <functional>

#include "catalogue/catalogue.hpp"
#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::catalogue {

using MainThreadHandler = std::function<Answer(CommandContext&, const CommandArgs&)>;
// `task` and `pool` bodies; a pool body moves its blocking work to the
// blocking pool itself (see fs/pool_task.hpp).
using TaskHandler = std::function<boost::asio::awaitable<Answer>(CommandContext&, CommandArgs)>;

class HandlerTable {
 public:
  // Both abort on a kind that disagrees with the catalogue: a wiring mistake.
  void main_thread(CommandId id, MainThreadHandler fn);
  void task(CommandId id, TaskHandler fn);

  bool implemented(CommandId id) const;
  const MainThreadHandler& main_thread_handler(CommandId id) const { return main_[index(id)]; }
  const TaskHandler& task_handler(CommandId id) const { return task_[index(id)]; }

 private:
  static std::size_t index(CommandId id) { return static_cast<std::size_t>(id); }
  std::array<MainThreadHandler, kCommandCount> main_;
  std::array<TaskHandler, kCommandCount> task_;
};

// The answer of a command whose area is not in this build yet.
Answer unsupported_answer(std::string_view command);

}  // namespace velmar::catalogue
