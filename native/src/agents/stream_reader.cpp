// Reads a live agent's standard output: cuts it into lines, bounds it,
// decodes each line, keeps the watchdog's progress record, forwards events
// and queues the decoder's requests for the feeder.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "agents/pump.hpp"

namespace velmar::agents {

namespace {

// An error reply alone (refusing an agent's request) is no progress.
bool is_progress(const Update& u) {
  if (u.active || !u.events.empty()) return true;
  for (const auto& r : u.requests)
    if (!(r.is_object() && r.contains("error"))) return true;
  return false;
}

}  // namespace

bool RequestChannel::try_send(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= 8) return false;
    lines_.push_back(std::move(line));
  }
  ready_.notify_one();
  return true;
}

std::optional<std::string> RequestChannel::receive(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, wait, [&] { return !lines_.empty(); })) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

Result<LiveOutput, NativeError> read_stream(Decoder& decoder, int fd, std::uint64_t limit, LiveFlags& flags,
                                            Progress& progress, const LiveSink& sink, RequestChannel& channel,
                                            const WaitClock& clock) {
  std::string buffer;
  std::size_t scan = 0;
  std::uint64_t total = 0;
  char chunk[16384];
  auto deliver = [&](Update& u, bool count_progress) -> Result<Ok, NativeError> {
    if (count_progress) {
      std::lock_guard lock(progress.mutex);
      if (is_progress(u)) progress.last_progress = clock.now();
      progress.tools_pending = decoder.tools_pending();
    }
    for (const auto& e : u.events) sink(e);
    for (const auto& r : u.requests) {
      std::string line;
      try {
        line = r.dump() + "\n";
      } catch (const nlohmann::json::exception&) {
        return fail(NativeError::invalid("Invalid provider request"));
      }
      if (!channel.try_send(std::move(line))) return fail(NativeError::invalid("The provider sent too many requests"));
    }
    return Ok{};
  };
  for (;;) {
    if (flags.stop.load()) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return fail(NativeError::io_message("Read provider stream", std::nullopt, std::strerror(errno)));
      if (flags.child_exited.load()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    total += static_cast<std::uint64_t>(n);
    if (total > limit)
      return fail(NativeError::limit_reached(
          "AI CLI response output exceeded its bounded stream limit. Narrow your request."));
    buffer.append(chunk, static_cast<std::size_t>(n));
    // The lines of this read are decoded in place and their bytes dropped
    // once: a block of many short lines costs no more than one long line.
    std::size_t start = 0;
    for (;;) {
      const auto newline = buffer.find('\n', scan);
      if (newline == std::string::npos) break;
      std::string_view line(buffer.data() + start, newline - start);
      start = scan = newline + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      VELMAR_TRY(Update u, decoder.line(line));
      VELMAR_TRY_VOID(deliver(u, true));
      if (decoder.has_final()) flags.terminal = true;
    }
    buffer.erase(0, start);
    scan = buffer.size();
    if (flags.child_exited.load() && decoder.has_final()) break;
  }
  if (!buffer.empty()) {
    VELMAR_TRY(Update u, decoder.line(buffer));
    for (const auto& e : u.events) sink(e);
    if (!u.requests.empty()) return fail(NativeError::invalid("Provider stream ended during its handshake"));
  }
  return decoder.finish();
}

}  // namespace velmar::agents
