// Time from starting a live Claude turn to its first streamed reply event,
// beside the same fake agent's own start-to-first-byte when a shell starts
// it with the same arguments and input: medians of several runs, and their
// ratio (what supervision, pipes and decoding add).
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "agents/child.hpp"
#include "agents/launch_plan.hpp"
#include "agents/pump.hpp"
#include "test_paths.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace velmar;
using namespace velmar::agents;

namespace {

constexpr int kRuns = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The shell's view: the agent started directly, until its first byte.
double shell_first_byte(const Launch& launch, const std::string& input) {
  const auto start = Clock::now();
  auto child = OwnedChild::spawn(launch);
  if (!child) return -1;
  (void)::write(child->stdin_pipe.get(), input.data(), input.size());
  child->stdin_pipe.reset();
  pollfd fd{child->stdout_pipe.get(), POLLIN, 0};
  ::poll(&fd, 1, 10000);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Our view: the same start under the live pump, until the first delta.
double run_first_delta(const Launch& launch, const std::string& input) {
  std::promise<void> first;
  bool seen = false;
  const auto start = Clock::now();
  auto child = OwnedChild::spawn(launch);
  if (!child) return -1;
  std::atomic<bool> never{false};
  auto done = std::async(std::launch::async, [&, c = std::move(*child)]() mutable {
    return pump_live(Provider::Anthropic, std::move(c), input, Decoder::claude(false), never, LiveLimits{},
                     [&](const LiveEvent& e) {
                       if (e.kind == "delta" && !seen) {
                         seen = true;
                         first.set_value();
                       }
                     });
  });
  first.get_future().wait();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  (void)done.get();
  return ms;
}

}  // namespace

int main() {
  char name[] = "/tmp/vab-XXXXXX";
  const fs::path dir = ::mkdtemp(name);
  std::ofstream(dir / "scenario.json") << R"({"reply":"Hi","deltas":["H","i"]})";
  ::setenv("VELMAR_FAKE_SCENARIO", (dir / "scenario.json").c_str(), 1);
  const fs::path script = fs::path(test::source_dir()) / "tests/agents/fake_agent/fake-agent.mjs";
  auto plan = live_plan(Provider::Anthropic, std::nullopt, {"/usr/bin/true", dir / "s.sock", dir}, std::nullopt);
  if (!plan) return 1;
  Launch launch{"/usr/bin/node", {script.string(), "claude"}, child_environment({}, {}), dir};
  launch.args.insert(launch.args.end(), plan->args.begin(), plan->args.end());
  const std::string input = "Use the tools.\n\n{\"message\":\"hi\"}";

  std::vector<double> shell, ours;
  for (int i = 0; i < kRuns; ++i) {
    shell.push_back(shell_first_byte(launch, input));
    ours.push_back(run_first_delta(launch, input));
  }
  const double a = median(shell), b = median(ours);
  std::printf("agent first event: fake agent start-to-first-byte %.1f ms, live run start-to-first-delta %.1f ms, "
              "ratio %.2f\n",
              a, b, b / a);
  fs::remove_all(dir);
  return 0;
}
