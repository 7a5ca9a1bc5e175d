#pragma once
// Command requests in the order their bodies arrived. Parsing a body of
// hundreds of MiB takes seconds, so a large body is parsed away from the
// main thread; requests behind it wait for it, so commands still run (and
// main-thread commands answer) in arrival order.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/decode_args.hpp"

namespace velmar::app {

// Bodies larger than this are parsed off the main thread; below it a parse
// takes well under a frame.
inline constexpr std::size_t kOffMainParseBytes = 256 * 1024;

// Whether a body of `size` bytes is parsed off the main thread.
constexpr bool parses_off_main(std::size_t size) { return size > kOffMainParseBytes; }

class IpcQueue {
 public:
  // Receives a request's parsed body on the main thread.
  using Run = std::function<void(catalogue::Payload)>;
  // Runs `parse` away from the main thread, then `resume` with its result
  // on the main thread.
  using OffMain =
      std::function<void(std::function<catalogue::Payload()> parse, std::function<void(catalogue::Payload)> resume)>;

  explicit IpcQueue(OffMain off_main) : off_main_(std::move(off_main)) {}

  // Main thread. Calls run with the parsed body (JSON, or a text sent as
  // its own bytes behind a header) once every request submitted before it
  // has run. A parse still out when the queue goes away resumes nothing.
  void submit(std::string body, bool text_and_header, Run run);
  // The same for a body the command parses where it runs (on a worker):
  // it only keeps its place in the order.
  void submit_unparsed(std::string body, bool text_and_header, Run run);

 private:
  struct Pending {
    std::optional<catalogue::Payload> payload;
    Run run;
  };
  using Queue = std::deque<std::shared_ptr<Pending>>;

  static void drain(Queue& queue);

  OffMain off_main_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace velmar::app
