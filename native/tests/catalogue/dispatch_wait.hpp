#pragma once
// Runs one command through a dispatcher over `handlers` and waits for its
// answer, as the page would receive it; `window` is the calling web view.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalogue/dispatcher.hpp"

namespace velmar::test {

// `payload` may still be an unparsed body, as the window hands it over. The
// wait is bounded: a command that never answers fails the test, and the
// dispatcher and the answer's slot stay alive for a late answer.
inline catalogue::Answer dispatch_payload_and_wait(const catalogue::HandlerTable& handlers, catalogue::CommandContext& ctx,
                                           const std::string& name, catalogue::Payload payload,
                                           const std::string& window = "main") {
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<catalogue::Answer> answer;
  };
  auto slot = std::make_shared<Slot>();
  auto d = std::make_shared<catalogue::Dispatcher>(handlers, ctx);
  bool taken = d->dispatch(catalogue::Request{name, std::move(payload), window},
                           [slot, d](catalogue::Answer a) {
                             std::lock_guard lock(slot->m);
                             slot->answer.emplace(std::move(a));
                             slot->cv.notify_all();
                           });
  if (!taken) throw std::runtime_error("no command " + name);
  std::unique_lock lock(slot->m);
  if (!slot->cv.wait_for(lock, std::chrono::seconds(60), [&] { return slot->answer.has_value(); }))
    throw std::runtime_error("no answer to " + name + " within 60 s");
  return std::move(*slot->answer);
}

inline catalogue::Answer dispatch_and_wait(const catalogue::HandlerTable& handlers, catalogue::CommandContext& ctx,
                                           const std::string& name, Json payload,
                                           const std::string& window = "main") {
  return dispatch_payload_and_wait(handlers, ctx, name, catalogue::Payload{std::move(payload), false}, window);
}

}  // namespace velmar::test
