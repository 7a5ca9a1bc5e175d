#pragma once
// Runs an operation in a child process that stops dead (_exit, no unwinding,
// no destructors) at its Nth file-system step, as a power cut or kill would
// leave it. Every mutating call of the durable-write paths goes through the
// fs_step seam, so one counter numbers the crash points of any operation.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "fs/fs_step.hpp"


namespace velmar::project_layout::test {

struct CrashRun {
  bool crashed = false;
  std::vector<std::string> steps;  // the steps reached, the crashing one last
  std::string answer;              // what the body returned when it finished
};

inline constexpr int kCrashExit = 86;

// The parent's side of a child writing to the pipe `fds`: everything the
// child wrote, once it has ended with `status`.
inline std::string read_until_exit(const int (&fds)[2], pid_t pid, int& status) {
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &status, 0);
  return out;
}

// `body` answers "" for success or a description of its failure.
inline CrashRun run_with_crash_point(std::optional<std::size_t> crash_at, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, {}, "pipe failed"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::size_t count = 0;
    set_fs_step_hook([&](std::string_view step) {
      std::string line = "step " + std::string(step) + "\n";
      (void)!::write(fds[1], line.data(), line.size());
      if (crash_at && ++count == *crash_at) ::_exit(kCrashExit);
      return 0;
    });
    std::string answer = "answer " + body();
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  int status = 0;
  const std::string out = read_until_exit(fds, pid, status);

  CrashRun run;
  run.crashed = WIFEXITED(status) && WEXITSTATUS(status) == kCrashExit;
  std::size_t at = 0;
  while (at < out.size() && out.compare(at, 5, "step ") == 0) {
    std::size_t end = out.find('\n', at);
    run.steps.push_back(out.substr(at + 5, end - at - 5));
    at = end + 1;
  }
  if (out.compare(at, 7, "answer ") == 0) run.answer = out.substr(at + 7);
  else if (!run.crashed) run.answer = "the child ended without answering";
  return run;
}

// One body of `run_together_with_crash_points`: stopped at its `crash_at`th
// step, or run to its end without one.
struct StoppedBody {
  std::optional<std::size_t> crash_at;
  std::function<std::string()> body;
};

// Runs every body at once in one child process, each on a thread of its own
// that stops dead at its own crash point (parked for good, never unwinding),
// and ends the child (_exit) once every body has stopped or finished: one
// process dying with all of them, as a power cut during several operations
// on separate roots would leave them. Forking and ending a process costs
// about ten milliseconds of kernel time on the machines that run the suites,
// more than most operations take, so worlds that only need to be stopped
// somewhere before their checks are stopped together. Bodies must work on
// separate roots; each step is counted on the thread that asks for it.
inline std::vector<CrashRun> run_together_with_crash_points(const std::vector<StoppedBody>& bodies) {
  int fds[2];
  if (::pipe(fds) != 0) return std::vector<CrashRun>(bodies.size(), CrashRun{false, {}, "pipe failed"});
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<CrashRun> runs(bodies.size());
    std::mutex mutex;
    std::condition_variable settled;
    std::size_t done = 0;
    static thread_local CrashRun* mine = nullptr;
    static thread_local std::size_t count = 0;
    static thread_local std::optional<std::size_t> stop_at;
    auto finish = [&] {
      std::lock_guard lock(mutex);
      if (++done == bodies.size()) settled.notify_all();
    };
    set_fs_step_hook([&](std::string_view step) {
      mine->steps.emplace_back(step);
      if (stop_at && ++count == *stop_at) {
        mine->crashed = true;
        finish();
        for (;;) ::pause();
      }
      return 0;
    });
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < bodies.size(); ++i)
      threads.emplace_back([&, i] {
        mine = &runs[i];
        stop_at = bodies[i].crash_at;
        runs[i].answer = bodies[i].body();
        finish();
      });
    bool all = false;
    {
      std::unique_lock lock(mutex);
      all = settled.wait_for(lock, std::chrono::seconds(60), [&] { return done == bodies.size(); });
    }
    std::string out = all ? "" : "unsettled\n";
    for (const auto& run : all ? runs : std::vector<CrashRun>{}) {
      out += "run\n";
      for (const auto& step : run.steps) out += "step " + step + "\n";
      if (run.crashed) out += "crashed\n";
      else out += "answer " + std::to_string(run.answer.size()) + "\n" + run.answer;
    }
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(kCrashExit);
  }
  int status = 0;
  const std::string out = read_until_exit(fds, pid, status);

  std::vector<CrashRun> runs;
  std::size_t at = 0;
  auto line = [&] {
    const std::size_t end = out.find('\n', at);
    if (end == std::string::npos) return std::string();
    std::string text = out.substr(at, end - at);
    at = end + 1;
    return text;
  };
  const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == kCrashExit;
  while (at < out.size() && out.compare(at, 4, "run\n") == 0) {
    at += 4;
    CrashRun& run = runs.emplace_back();
    while (out.compare(at, 5, "step ") == 0) run.steps.push_back(line().substr(5));
    const std::string last = line();
    if (last == "crashed") {
      run.crashed = ended;
    } else if (last.starts_with("answer ")) {
      const std::size_t size = std::stoul(last.substr(7));
      run.answer = out.substr(at, size);
      at += size;
    }
  }
  // A body that neither stopped nor finished, or a child that died some
  // other way, leaves every run unanswered.
  if (!ended || at != out.size() || runs.size() != bodies.size())
    return std::vector<CrashRun>(bodies.size(), CrashRun{false, {}, "the child did not settle every body"});
  return runs;
}

// Worlds whose operation was stopped at a step, made and stopped a batch at a
// time in one child (run_together_with_crash_points) and handed out in turn.
// The Nth world handed out is stopped at `first + N * step_by`. `batch` is the
// size of each batch: worlds made beyond what is taken are left unused.
template <class World>
class StoppedWorlds {
 public:
  using Operation = std::function<std::function<std::string()>(const World&)>;

  StoppedWorlds(std::function<World()> make_world, Operation operation, std::size_t first, std::size_t step_by,
                std::size_t batch)
      : make_world_(std::move(make_world)),
        operation_(std::move(operation)),
        next_(first),
        step_by_(step_by),
        batch_(batch < 1 ? 1 : batch) {}

  // The next world with its run (whose `crashed` says it stopped).
  std::pair<World, CrashRun> take() {
    if (ready_.empty()) {
      std::deque<World> worlds;
      std::vector<StoppedBody> bodies;
      for (std::size_t i = 0; i < batch_; ++i, next_ += step_by_) worlds.push_back(make_world_());
      std::size_t at = next_ - batch_ * step_by_;
      for (const World& w : worlds) {
        bodies.push_back({at, operation_(w)});
        at += step_by_;
      }
      auto runs = run_together_with_crash_points(bodies);
      for (std::size_t i = 0; i < batch_; ++i) ready_.emplace_back(std::move(worlds[i]), std::move(runs[i]));
    }
    auto taken = std::move(ready_.front());
    ready_.pop_front();
    return taken;
  }

 private:
  std::function<World()> make_world_;
  Operation operation_;
  std::size_t next_, step_by_, batch_;
  std::deque<std::pair<World, CrashRun>> ready_;
};

// Stops `operation` at each of its steps in turn (1, 2, ... until a run
// finishes unstopped, which `finished` sees), every time on a fresh world
// from `make_world`, and hands each stopped world to `stopped` with the run.
// `together` worlds at a time are stopped in one child (see StoppedWorlds):
// only for an operation that takes no lock or state the others share.
// Answers the number of crash points covered.
template <class MakeWorld, class Operation, class Stopped, class Finished>
std::size_t for_each_crash_point(MakeWorld&& make_world, Operation&& operation, Stopped&& stopped,
                                 Finished&& finished, std::size_t together = 1) {
  using World = std::decay_t<decltype(make_world())>;
  StoppedWorlds<World> in_turn(make_world, operation, 1, 1, together);
  for (std::size_t n = 1;; ++n) {
    std::optional<World> world;
    CrashRun run;
    if (together > 1) {
      auto taken = in_turn.take();
      world.emplace(std::move(taken.first));
      run = std::move(taken.second);
    } else {
      world.emplace(make_world());
      run = run_with_crash_point(n, operation(*world));
    }
    if (!run.crashed) {
      finished(*world, run);
      return n - 1;
    }
    stopped(*world, run, n);
  }
}

// Fails `operation` at each of its steps in turn with `error` (1, 2, ...
// until a run never reaches the failing step), in this process and every
// time on a fresh world from `make_world`, and hands each world to `failed`
// with the failed step's name and the operation's answer. Answers the number
// of steps failed.
template <class MakeWorld, class Operation, class Failed>
std::size_t for_each_failing_step(int error, MakeWorld&& make_world, Operation&& operation, Failed&& failed) {
  for (std::size_t n = 1;; ++n) {
    auto world = make_world();
    std::size_t count = 0;
    std::string failed_step;
    set_fs_step_hook([&](std::string_view step) {
      if (++count != n) return 0;
      failed_step = step;
      return error;
    });
    std::string answer = operation(world)();
    set_fs_step_hook({});
    if (failed_step.empty()) return n - 1;
    failed(world, failed_step, answer, n);
  }
}

}  // namespace velmar::project_layout::test
