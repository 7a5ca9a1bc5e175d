#pragma once
// Runs one command through a dispatcher over `handlers` and waits for its
// answer, as the page would receive it; `window` is the calling web view.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalogue/dispatcher.hpp"

namespace velmar::test {

// `payload` may still be an unparsed body, as the window hands it over.
inline catalogue::Answer dispatch_payload_and_wait(const catalogue::HandlerTable& handlers, catalogue::CommandContext& ctx,
                                           const std::string& name, catalogue::Payload payload,
                                           const std::string& window = "main") {
  catalogue::Dispatcher d(handlers, ctx);
  std::mutex m;
  std::condition_variable cv;
  std::optional<catalogue::Answer> answer;
  bool taken = d.dispatch(catalogue::Request{name, std::move(payload), window},
                          [&](catalogue::Answer a) {
                            std::lock_guard lock(m);
                            answer.emplace(std::move(a));
                            cv.notify_all();
                          });
  if (!taken) throw std::runtime_error("no command " + name);
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return answer.has_value(); });
  return std::move(*answer);
}

inline catalogue::Answer dispatch_and_wait(const catalogue::HandlerTable& handlers, catalogue::CommandContext& ctx,
                                           const std::string& name, Json payload,
                                           const std::string& window = "main") {
  return dispatch_payload_and_wait(handlers, ctx, name, catalogue::Payload{std::move(payload), false}, window);
}

}  // namespace velmar::test
