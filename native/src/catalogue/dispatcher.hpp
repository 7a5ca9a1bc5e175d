#pragma once
// The single entry of every page request, after the permission check: match
// the name, decode the arguments, run the body by its execution kind and
// send exactly one answer.
#include <functional>
#include <string>

#include "catalogue/decode_args.hpp"
#include "catalogue/handler_table.hpp"

namespace velmar::catalogue {

struct Request {
  std::string name;
  Payload payload;
  std::string window_label;
};

// Receives the one answer of a request; may be called from any thread.
using Responder = std::function<void(Answer)>;

class Dispatcher {
 public:
  Dispatcher(const HandlerTable& handlers, CommandContext& context) : handlers_(handlers), context_(context) {}

  // Called on the main thread. Returns false when no command has the name
  // (the caller answers "Command {} not found"); otherwise the responder is
  // called exactly once, before return for main-thread commands.
  bool dispatch(Request request, Responder respond);

 private:
  const HandlerTable& handlers_;
  CommandContext& context_;
};

}  // namespace velmar::catalogue
