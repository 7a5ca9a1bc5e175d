/*
 * Runs an agent child process to its end and boils the run down to one result. Both entry points
 * take the three pipes off the child, give each to its own thread and poll from the calling thread
 * for cancellation, limits and exit. Atomic flags carry signals between the threads. Shutdown
 * keeps one order: kill the process group, join the threads, and only then read what they left, so
 * the outcomes need no lock.
 */
#include "agents/pump.hpp"

#include <cstring>
#include <string_view>
#include <thread>

#include "agents/failures.hpp"
#include "agents/pipes.hpp"
#include "support/start_thread.hpp"

namespace velmar::agents {

namespace {

constexpr auto kPass = std::chrono::milliseconds(20);
constexpr auto kCodexGrace = std::chrono::milliseconds(250);
// 4 × 1048576 bytes; kOverflow states the same figure in words, so the two change together.
constexpr std::size_t kOneShotLimit = 4194304;
const char* const kOverflow = "AI CLI response output exceeded 4 MiB. Start a new chat or narrow your request.";

// What one pump thread ended with: its value, its error, or an escaped
// exception (a fault in the thread, reported as the run's failure).
template <class T>
struct Outcome {
  // A thread sets one of these four as it ends. They are plain fields, so read them only after
  // join_all().
  std::optional<T> value;
  std::optional<std::string> error;
  std::optional<NativeError> native_error;
  bool panicked = false;
};

// The threads of one run. A thread the system refuses stops the run: those
// already started are joined once the child is stopped, never left running
// on the run's stack.
class PumpThreads {
 public:
  template <class Fn>
  void start(std::string_view task, Fn fn) {
    // After one refusal later starts do nothing, so a caller can issue all its starts and check
    // error() once.
    if (error_) return;
    if (auto started = threads_.start(task, std::move(fn)); !started) error_ = std::move(started).error();
  }

  // Runs `fn` with its value, error or escaped exception kept in `out`.
  template <class T, class Fn>
  void start(std::string_view task, Outcome<T>& out, Fn fn) {
    // `out` is held by reference and must outlive the thread; both pumps declare their outcomes
    // before the PumpThreads.
    start(task, [&out, fn = std::move(fn)]() mutable {
      try {
        auto r = fn();
        if (r) out.value.emplace(std::move(*r));
        else if constexpr (std::is_same_v<std::decay_t<decltype(r.error())>, NativeError>) out.native_error.emplace(std::move(r).error());
        else out.error.emplace(std::move(r).error());
      } catch (...) {
        out.panicked = true;
      }
    });
  }

  // The refused start, if any.
  const std::optional<NativeError>& error() const { return error_; }

  // Only once every started thread can end (the child is stopped).
  void join_all() { threads_.join(); }

 private:
  JoinedThreads threads_;
  std::optional<NativeError> error_;
};

struct Pipes {
  UniqueFd in, out, err;
};

// Moves nothing until all three pipes are known to exist. Non-blocking mode then lets a thread
// return from a read or write that isn't ready and look at its flags.
Result<Pipes, NativeError> take_pipes(OwnedChild& child) {
  if (!child.stdin_pipe) return fail(NativeError::invalid("AI stdin is unavailable"));
  if (!child.stdout_pipe) return fail(NativeError::invalid("AI stdout is unavailable"));
  if (!child.stderr_pipe) return fail(NativeError::invalid("AI stderr is unavailable"));
  Pipes p{std::move(child.stdin_pipe), std::move(child.stdout_pipe), std::move(child.stderr_pipe)};
  for (int fd : {p.in.get(), p.out.get(), p.err.get()})
    if (int err = make_nonblocking(fd))
      return fail(NativeError::io_message("Configure AI pipe", std::nullopt, std::strerror(err)));
  return p;
}

NativeError probe_error(int err) { return NativeError::io_message("Observe AI process", std::nullopt, std::strerror(err)); }

std::string whole_seconds(std::chrono::seconds s) { return std::to_string(s.count()); }

}  // namespace

// The loop tests cancel, overflow, timeout and exit in that order, so a run both cancelled and
// past its deadline reports the cancel.
Result<std::string, NativeError> pump(Provider provider, OwnedChild child, std::string payload,
                                      const std::atomic<bool>& cancel, std::chrono::seconds timeout,
                                      const WaitClock& clock) {
  VELMAR_TRY(Pipes pipes, take_pipes(child));
  std::atomic<bool> child_exited{false}, overflow{false};
  Outcome<std::string> out, err;
  Outcome<Ok> fed;
  PumpThreads threads;
  // Reading runs beside writing: a child blocked on a full output pipe may stop taking input, and
  // one thread doing both in turn would hang.
  threads.start("AI output reader", out,
                [&] { return collect(pipes.out.get(), kOneShotLimit, child_exited, overflow); });
  threads.start("AI diagnostic reader", err,
                [&] { return collect_diagnostics(pipes.err.get(), kDiagnosticsKeep, child_exited); });
  threads.start("AI input writer", fed, [&, in = std::move(pipes.in)]() mutable {
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the whole
    // process; with it blocked, the write fails with EPIPE.
    block_sigpipe_on_this_thread();
    auto r = feed(in.get(), payload, child_exited);
    // Closing standard input gives the child end-of-file, its sign that the payload is complete.
    in.reset();
    return r;
  });

  const auto deadline = clock.now() + timeout;
  std::optional<NativeError> error = threads.error();
  bool exit_failed = false;
  while (!error) {
    if (cancel.load()) {
      error = NativeError::cancelled();
      break;
    }
    if (overflow.load()) {
      error = NativeError::limit_reached(kOverflow);
      break;
    }
    if (clock.now() >= deadline) {
      error = NativeError::invalid("AI response timed out after " + whole_seconds(timeout) +
                                   " seconds. The partial reply was kept.");
      break;
    }
    auto ended = probe_exit(child.pid());
    if (!ended) {
      error = probe_error(ended.error());
      break;
    }
    // Two layers: an empty inner optional means still running; otherwise it holds whether the exit
    // was a success.
    if (*ended) {
      exit_failed = !**ended;
      break;
    }
    std::this_thread::sleep_for(kPass);
  }
  // Needed after a normal exit too: a surviving descendant can hold the pipes' write ends open,
  // and the readers would see no end-of-file.
  child.kill_group();
  child_exited = true;
  threads.join_all();

  if (error) return fail(*error);
  if (out.panicked) return fail(NativeError::invalid("AI output reader ended unexpectedly"));
  if (out.error) return fail(NativeError::io_message("Read AI output", std::nullopt, *out.error));
  if (err.panicked) return fail(NativeError::invalid("AI diagnostic reader ended unexpectedly"));
  if (err.error) return fail(NativeError::io_message("Read AI diagnostic output", std::nullopt, *err.error));
  // Checked again because the child can exit before the reader passes the limit on output still
  // left in the pipe.
  if (overflow.load()) return fail(NativeError::limit_reached(kOverflow));
  // Reported before writer errors, since a child that dies early also breaks its input pipe, and
  // its diagnostics say more.
  if (exit_failed) return fail(failed_run(provider, out.value.value_or(""), err.value.value_or("")));
  if (fed.panicked) return fail(NativeError::invalid("AI input writer ended unexpectedly"));
  if (fed.error) return fail(NativeError::io_message("Send the complete AI conversation", std::nullopt, *fed.error));
  return std::move(out.value).value_or("");
}

Result<LiveOutput, NativeError> pump_live(Provider provider, OwnedChild child, std::optional<std::string> payload,
                                          Decoder decoder, const std::atomic<bool>& cancel, LiveLimits limits,
                                          const LiveSink& sink, const WaitClock& clock) {
  const std::uint64_t stream_limit = decoder.image_run() ? kImageStreamLimit : kLiveStreamLimit;
  VELMAR_TRY(Pipes pipes, take_pipes(child));
  LiveFlags flags;
  Progress progress;
  const auto start = clock.now();
  // The stall time counts from launch, so a child that never prints anything is caught as well.
  progress.last_progress = start;
  RequestChannel channel;
  // Queued before the writer starts, so the handshake is the first line in the channel.
  if (auto first = decoder.initial()) {
    std::string line;
    try {
      line = first->dump() + "\n";
    } catch (const nlohmann::json::exception&) {
      return fail(NativeError::invalid("Invalid provider handshake"));
    }
    if (!channel.try_send(std::move(line))) return fail(NativeError::invalid("AI input queue is unavailable"));
  }

  Outcome<Ok> fed;
  Outcome<std::string> err;
  Outcome<LiveOutput> read;
  PumpThreads threads;
  threads.start("AI input writer", fed, [&, in = std::move(pipes.in)]() mutable -> Result<Ok, std::string> {
    block_sigpipe_on_this_thread();
    // With a payload, standard input carries just that and closes. Without one it stays open for
    // queued requests, and the 10 ms wait bounds how late the child's end is noticed.
    if (payload) {
      auto r = feed(in.get(), *payload, flags.child_exited);
      in.reset();
      return r;
    }
    while (!flags.child_exited.load()) {
      auto line = channel.receive(std::chrono::milliseconds(10));
      if (line) VELMAR_TRY_VOID(feed(in.get(), *line, flags.child_exited));
    }
    return Ok{};
  });
  threads.start("AI stream reader", [&] {
    try {
      auto r = read_stream(decoder, pipes.out.get(), stream_limit, flags, progress, sink, channel, clock);
      if (r) read.value.emplace(std::move(*r));
      else read.native_error.emplace(std::move(r).error());
    } catch (...) {
      read.panicked = true;
    }
    // reader_failed is set before terminal, so a supervisor that sees terminal also sees the
    // failure.
    if (read.native_error || read.panicked) flags.reader_failed = true;
    flags.terminal = true;
  });
  threads.start("AI diagnostic reader", err,
                [&] { return collect_diagnostics(pipes.err.get(), kDiagnosticsKeep, flags.child_exited); });

  std::optional<NativeError> error = threads.error();
  bool exit_failed = false;
  while (!error) {
    if (cancel.load()) {
      error = NativeError::cancelled();
      break;
    }
    if (flags.terminal.load()) break;
    const auto now = clock.now();
    if (limits.total && now >= start + *limits.total) {
      error = NativeError::invalid("AI response reached its " + whole_seconds(*limits.total) +
                                   "-second total limit. The partial reply was kept.");
      break;
    }
    WaitClock::time_point last;
    bool tools_pending = false;
    {
      std::lock_guard lock(progress.mutex);
      last = progress.last_progress;
      tools_pending = progress.tools_pending;
    }
    const auto stall = tools_pending ? limits.stall_tools : limits.stall_idle;
    // The reader may record progress after `now` was taken, so `last` can be the later one; that
    // is no stall. With a 900-second limit and progress last at second 100, the run fails from
    // second 1000.
    if (now > last && now - last >= stall) {
      error = NativeError::invalid("AI response stalled: no progress for " + whole_seconds(stall) +
                                   " seconds. The partial reply was kept.");
      break;
    }
    auto ended = probe_exit(child.pid());
    if (!ended) {
      error = probe_error(ended.error());
      break;
    }
    if (*ended) {
      exit_failed = !**ended;
      break;
    }
    std::this_thread::sleep_for(kPass);
  }
  // After a plain exit the reader isn't told to stop: the pipe may still hold output to drain.
  if (error || flags.reader_failed.load()) flags.stop = true;
  flags.child_exited = true;
  if (!error && !flags.reader_failed.load() && provider == Provider::OpenAi) {
    // Standard input is closed by now; an app-server that finished its turn
    // exits by itself.
    const auto grace_end = std::chrono::steady_clock::now() + kCodexGrace;
    // Measured on the real steady clock, whatever `clock` says. An exit status seen here doesn't
    // change the result.
    while (std::chrono::steady_clock::now() < grace_end) {
      auto ended = probe_exit(child.pid());
      if (!ended || *ended) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  child.kill_group();
  threads.join_all();

  if (error) return fail(*error);
  if (read.panicked) return fail(NativeError::invalid("Provider stream reader ended unexpectedly"));
  if (err.panicked) return fail(NativeError::invalid("AI diagnostic reader ended unexpectedly"));
  if (err.error) return fail(NativeError::io_message("Read AI diagnostic output", std::nullopt, *err.error));
  if (read.native_error) {
    NativeError e = std::move(*read.native_error);
    // Only these vague messages give way to a diagnosis drawn from the child's error output;
    // others, such as a limit, keep their text. The match is on exact wording, so rewording a
    // message where it is raised ends the replacement.
    const bool generic = e.code == NativeError::Code::InvalidArgument &&
                         (e.message == kIncompleteResponse || e.message == kExitedEarly ||
                          e.message == "The provider returned a malformed stream event" ||
                          e.message == "The provider stream ended before a terminal response");
    if (generic)
      if (auto m = classified_failure(provider, "", err.value.value_or(""))) e.message = *m;
    return fail(std::move(e));
  }
  if (exit_failed) return fail(failed_run(provider, "", err.value.value_or("")));
  if (fed.panicked) return fail(NativeError::invalid("AI input writer ended unexpectedly"));
  if (fed.error) return fail(NativeError::io_message("Send AI conversation", std::nullopt, *fed.error));
  return std::move(*read.value);
}

}  // namespace velmar::agents
