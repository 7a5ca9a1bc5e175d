#pragma once
// Supervision of one agent process from spawn to reaping. The one-shot pump
// writes the payload and collects the whole output (at most 4 MiB); the
// live pump hands the output to the stream reader and writes the decoder's
// requests back. Either way the whole process group is killed and every
// pump thread joined before the pump returns.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "agents/child.hpp"
#include "agents/decoder.hpp"
#include "agents/run_registry.hpp"
#include "support/wait_clock.hpp"

namespace velmar::agents {

struct LiveLimits {
  std::optional<std::chrono::seconds> total;
  std::chrono::seconds stall_idle{900};
  std::chrono::seconds stall_tools{900};
};

// The watchdog's view of the stream, written by the stream reader.
struct Progress {
  std::mutex mutex;
  WaitClock::time_point last_progress;
  bool tools_pending = false;
};

// Complete JSON lines for the agent's standard input, at most 8 waiting.
class RequestChannel {
 public:
  bool try_send(std::string line);
  // Waits up to `wait` for the next line.
  std::optional<std::string> receive(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
};

struct LiveFlags {
  std::atomic<bool> stop{false};
  std::atomic<bool> child_exited{false};
  std::atomic<bool> terminal{false};
  std::atomic<bool> reader_failed{false};
};

inline constexpr std::uint64_t kLiveStreamLimit = 545259536;
inline constexpr std::uint64_t kImageStreamLimit = 180005552;

Result<std::string, NativeError> pump(Provider provider, OwnedChild child, std::string payload,
                                      const std::atomic<bool>& cancel, std::chrono::seconds timeout,
                                      const WaitClock& clock = *steady_wait_clock());

Result<LiveOutput, NativeError> pump_live(Provider provider, OwnedChild child, std::optional<std::string> payload,
                                          Decoder decoder, const std::atomic<bool>& cancel, LiveLimits limits,
                                          const LiveSink& sink, const WaitClock& clock = *steady_wait_clock());

// The stream reader's thread body (exposed for its own tests).
Result<LiveOutput, NativeError> read_stream(Decoder& decoder, int fd, std::uint64_t limit, LiveFlags& flags,
                                            Progress& progress, const LiveSink& sink, RequestChannel& channel,
                                            const WaitClock& clock);

}  // namespace velmar::agents
