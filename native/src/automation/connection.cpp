/*
 * Serves one socket caller from start to finish: it reads a line, parses it, puts an entry in the
 * shared registry, tells the page, and waits for an answer, a timeout, a hang-up or a shutdown.
 * The registry entry holds the sending end of an answer channel and this code keeps the channel
 * itself, so the page's answer arrives through the registry. Waits are cut into short slices
 * because the shutdown flag is polled. An entry still registered after the wait is removed before
 * the reply is written.
 */
#include "automation/connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "automation/emit.hpp"
#include "automation/request_line.hpp"
#include "automation/socket_server.hpp"

namespace velmar::automation {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadSlice = 100ms;
constexpr auto kWaitSlice = 50ms;

// The two-second bound keeps a caller that does not read its reply from holding the connection
// open. A failed write is ignored, since nobody is left to tell.
void respond(int fd, const std::string& id, const Outcome& outcome) {
  (void)write_bounded(fd, response_line(id, outcome), Clock::now() + 2s);
}

// Reads exactly one line (without its line feed), or the refusal to send.
Result<std::string, RpcError> read_line(int fd, const Connection& c) {
  // Fixed once for the whole line, so a caller that sends a byte at a time cannot extend it.
  const auto deadline = Clock::now() + c.limits.framing;
  if (set_read_timeout(fd, kReadSlice)) return fail(RpcError{"internal_error", "Cannot configure socket"});
  const RpcError disabled{"cancelled", "Automation disabled"};
  std::string line;
  char buf[4096];
  for (;;) {
    if (c.shutdown->load()) return fail(disabled);
    if (Clock::now() >= deadline) return fail(RpcError{"timeout", "Request framing timed out"});
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      // An elapsed read slice or a signal is no failure: going round again rechecks the shutdown
      // flag and the deadline.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return fail(RpcError{"invalid_request", "Cannot read request"});
    }
    if (n == 0) return fail(RpcError{"invalid_request", "Request must end with a newline"});
    const std::string_view got(buf, static_cast<std::size_t>(n));
    const auto lf = got.find('\n');
    const auto before = lf == std::string_view::npos ? got.size() : lf;
    // Tested before the append, so `line` never grows past the limit. The line feed itself is not
    // counted.
    if (line.size() + before > kMaxRequestBytes) return fail(RpcError{"invalid_request", "Request exceeds 1 MiB"});
    line.append(got.substr(0, before));
    if (lf == std::string_view::npos) continue;
    // The line feed must be the last byte received: "abc\n" has lf 3 and size 4 and passes, while
    // "abc\nd" has size 5 and is refused.
    if (lf + 1 != got.size()) return fail(RpcError{"invalid_request", "Only one request is allowed per connection"});
    return line;
  }
}

// Wall-clock milliseconds two minutes from now, for the page to read. A clock set before 1970
// counts as 0 and gives 120000.
std::uint64_t expires_at_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<std::uint64_t>(ms > 0 ? ms : 0) + 120000;
}

// What the core itself knows of the caller, from the kernel: the page binds
// "allow for this session" to this, never to the self-declared `client`.
// The stdio bridge is the socket's direct peer, so its parent (the AI tool
// that started it) is named too.
Json peer_record(const PeerCredentials& peer) {
  Json record{{"pid", peer.pid}};
  // What cannot be found out is left out of the record, not sent as an empty value.
  if (auto session = process_identity(peer.pid); !session.empty()) record["connection"] = session;
  if (auto exe = peer_executable(peer.pid)) record["executable"] = *exe;
  if (auto parent = parent_of(peer.pid)) {
    if (auto exe = peer_executable(*parent)) record["parentExecutable"] = *exe;
  }
  return record;
}

// What the waiting side keeps for itself: the id and epoch are still needed for the cancel event
// once the registry entry is gone.
struct Admitted {
  std::string bridge_id;
  std::shared_ptr<AnswerChannel> channel;
  std::uint64_t epoch = 0;
};

Result<Admitted, RpcError> admit(const Request& request, const PeerCredentials& peer, const Connection& c) {
  // The registry is keyed by this id, not by the caller's own, which two callers may share.
  // Process 4242 with request number 7 gives "4242-7".
  const std::string bridge_id = std::to_string(::getpid()) + "-" + std::to_string(next_request_number());
  // Read outside the lock: /proc reads of the peer can be slow.
  Json peer_json = peer_record(peer);
  // Two results are nested here: the outer one fails when the registry is unusable, the inner one
  // carries the refusal or the admitted request.
  auto admitted = c.registry->with([&](Registry& r) -> Result<Admitted, RpcError> {
    if (!r.enabled) return fail(RpcError{"disabled", std::string(kAutomationOffText)});
    if (!r.ready) return fail(RpcError{"not_ready", "The Velmar workspace is still loading"});
    if (c.run && !c.run->current(r.epoch))
      return fail(RpcError{"cancelled", "The originating AI run is no longer active"});
    // Counted under the same lock as the insertion, so simultaneous callers cannot overshoot: with
    // 8 entries pending, the ninth request is refused.
    if (r.pending.size() >= kMaxPending) return fail(RpcError{"busy", "Too many automation requests"});
    Json event{{"id", bridge_id}, {"tool", request.tool}, {"arguments", request.arguments},
               {"epoch", r.epoch}, {"expiresAt", expires_at_ms()}};
    // On a run's private endpoint the run's owner record names the origin, and a `client` in the
    // request is ignored.
    if (c.run) {
      event["owner"] = c.run->owner;
      event["requestId"] = c.run->request_id;
    } else if (request.client) {
      event["client"] = *request.client;
    }
    event["peer"] = peer_json;
    auto channel = std::make_shared<AnswerChannel>();
    r.pending.emplace(bridge_id, Pending{AnswerSender(channel), Clock::now() + c.limits.request, r.epoch, c.run, false});
    // Sent under the lock, so no claim can see the event before the entry.
    if (!c.page->has_main_window() || !c.page->emit("mcp-request", event)) {
      // Without this the entry would take up one of the pending slots for a request the page was
      // never told about.
      r.pending.erase(bridge_id);
      return fail(RpcError{"not_ready", "The Velmar workspace is unavailable"});
    }
    return Admitted{bridge_id, channel, r.epoch};
  });
  if (!admitted) return fail(RpcError{"internal_error", "Automation registry unavailable"});
  return std::move(*admitted);
}

Outcome wait_for_answer(int fd, const Admitted& admitted, const Connection& c) {
  while (!c.shutdown->load()) {
    if (peer_gone_or_talking(fd)) return RpcError{"cancelled", "Automation request cancelled"};
    // Looked up again on each round because request_attention may clear the deadline. Answering
    // removes the entry under the same lock, so a missing entry counts as not expired and the
    // answer waiting in the channel is still received below.
    const auto expired = c.registry->with([&](Registry& r) {
      auto it = r.pending.find(admitted.bridge_id);
      return it != r.pending.end() && it->second.deadline && Clock::now() >= *it->second.deadline;
    });
    if (expired.value_or(false)) return RpcError{"timeout", "Automation request timed out"};
    Outcome outcome;
    switch (admitted.channel->receive(kWaitSlice, outcome)) {
      case AnswerChannel::Wait::Answered: return outcome;
      case AnswerChannel::Wait::Closed: return RpcError{"cancelled", "Automation request ended"};
      case AnswerChannel::Wait::Nothing: break;
    }
  }
  // Whoever stops the server may have answered first (switch-off, the end of
  // a run): that answer says why, so it wins over the bare stop.
  Outcome outcome;
  if (admitted.channel->receive(std::chrono::milliseconds(0), outcome) == AnswerChannel::Wait::Answered) return outcome;
  return RpcError{"cancelled", "Automation request cancelled"};
}

}  // namespace

void handle_connection(int fd, const PeerCredentials& peer, const Connection& c) {
  auto line = read_line(fd, c);
  // No id is known yet at this point, so the refusal goes out with an empty one.
  if (!line) return respond(fd, "", line.error());
  auto request = parse_request(*line);
  if (!request) return respond(fd, salvage_id(*line), request.error());
  // A caller that already left (or wrote more) is not admitted at all.
  if (c.shutdown->load() || peer_gone_or_talking(fd)) return;
  auto admitted = admit(*request, peer, c);
  if (!admitted) return respond(fd, request->id, admitted.error());

  Outcome outcome = wait_for_answer(fd, *admitted, c);
  admitted->channel->abandon();
  // Answering and cancelling erase the pending entry but leave the pin, so the unpin runs in every
  // case. A true result means that nobody had answered or cancelled the request yet.
  auto removed = c.registry->with([&](Registry& r) {
    unpin(*c.page, r, admitted->bridge_id);
    return r.pending.erase(admitted->bridge_id) > 0;
  });
  if (const auto* error = std::get_if<RpcError>(&outcome))
    std::fprintf(stderr, "Velmar MCP: request %s (%s) ended: %s\n", admitted->bridge_id.c_str(),
                 request->tool.c_str(), error->code.c_str());
  // Only when the entry was still there: whoever cancelled it earlier sends its own cancel event,
  // and an answered request needs none.
  if (removed.value_or(false)) emit_cancelled(*c.page, {{admitted->bridge_id, admitted->epoch}});
  respond(fd, request->id, outcome);
}

}  // namespace velmar::automation
