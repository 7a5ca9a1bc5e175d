/*
 * Runs a request inside the submitting call when nothing is queued and its body needs no parse off
 * the main thread; otherwise the request waits as an entry. Entries behind a large body may
 * already hold their payload, but only a finished large parse drains the queue.
 */
#include "app/shell/ipc_queue.hpp"

namespace velmar::app {

namespace {
catalogue::Payload parse(std::string body, bool text_and_header) {
  return catalogue::parsed_payload(catalogue::unparsed_payload(std::move(body), text_and_header));
}
}  // namespace

void IpcQueue::submit(std::string body, bool text_and_header, Run run) {
  const bool off_main = parses_off_main(body.size());
  if (!off_main && queue_->empty()) {
    run(parse(std::move(body), text_and_header));
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->run = std::move(run);
  queue_->push_back(pending);
  if (!off_main) {
    pending->payload = parse(std::move(body), text_and_header);
    return;  // runs once the large body ahead of it is parsed
  }
  std::weak_ptr<Queue> queue = queue_;
  off_main_([body = std::move(body), text_and_header]() mutable { return parse(std::move(body), text_and_header); },
            [queue, pending](catalogue::Payload payload) {
              auto alive = queue.lock();
              // The locked pointer also keeps the deque alive through the drain, even if a run
              // destroys the queue's owner.
              if (!alive) return;
              pending->payload = std::move(payload);
              drain(*alive);
            });
}

void IpcQueue::submit_unparsed(std::string body, bool text_and_header, Run run) {
  if (queue_->empty()) {
    run(catalogue::unparsed_payload(std::move(body), text_and_header));
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->run = std::move(run);
  pending->payload = catalogue::unparsed_payload(std::move(body), text_and_header);
  queue_->push_back(std::move(pending));
}

void IpcQueue::drain(Queue& queue) {
  // With large A, small B, large C queued, C finishing first runs nothing; A finishing then runs
  // all three.
  while (!queue.empty() && queue.front()->payload) {
    auto next = std::move(queue.front());
    // Removed before its run, so a nested submit or drain cannot meet it again.
    queue.pop_front();
    next->run(std::move(*next->payload));
  }
}

}  // namespace velmar::app
