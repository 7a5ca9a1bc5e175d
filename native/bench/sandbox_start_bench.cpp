// Starting a sandboxed program: the sandbox's run of /bin/echo, from the
// call until its output line is in hand and every process of the sandbox is
// gone, beside bubblewrap run bare with the same argument list (and
// /bin/true) and beside a minimal bubblewrap that binds only the system
// folders, and a check's run (our first program inside, and what keeps the
// sandbox bound to us outside) beside the bare run. The sides take turns;
// medians.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "sandbox/run.hpp"
#include "sandbox/spawn.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

constexpr int kRuns = 31;

// The product's own list for /bin/true, without the info descriptor that
// only the product's supervisor reads.
std::vector<std::string> bare_arguments(const sandbox::Profile& profile) {
  std::vector<std::string> out{sandbox::kBwrap};
  const auto args = sandbox::bwrap_arguments(profile, {"/bin/true", {}}, sandbox::kInfoFd);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--info-fd") {
      ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  return out;
}

std::vector<std::string> minimal_arguments() {
  std::vector<std::string> out{sandbox::kBwrap, "--ro-bind", "/usr", "/usr"};
  for (const fs::path& folder : sandbox::system_folders()) {
    std::error_code ec;
    if (folder != "/usr" && fs::is_symlink(folder, ec))
      for (const std::string& a : {std::string("--symlink"), fs::read_symlink(folder, ec).string(), folder.string()})
        out.push_back(a);
  }
  out.push_back("/bin/true");
  return out;
}

// The helper the product ships beside itself, built into release/.
fs::path helper() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "release" / "velmar-sandbox-helper";
}

}  // namespace

int main() {
  std::string pattern = (fs::canonical(system_temp_dir()) / "velmar-sandbox-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path workspace = pattern;
  const char* home = std::getenv("HOME");
  const sandbox::Profile profile{workspace, home ? fs::path(home) : fs::path(), {}, {{"PATH", "/usr/bin:/bin"}}};
  if (auto ok = sandbox::available(); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().text().c_str());
    return 1;
  }

  sandbox::StopSignal stop;
  const auto clock = steady_wait_clock();
  sandbox::Profile checked = profile;
  checked.entry = helper();
  if (::access(checked.entry.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s is missing; build the product first\n", checked.entry.c_str());
    return 1;
  }
  auto run_echo = [&](const sandbox::Profile& p) {
    auto r = sandbox::run(p, {"/bin/echo", {"ready"}}, stop, *clock);
    if (!r || r->output != "ready\n") {
      std::fprintf(stderr, "sandbox run failed: %s\n", r ? r->output.c_str() : r.error().text().c_str());
      std::exit(1);
    }
  };
  auto ours = [&] { run_echo(profile); };
  const auto bare = bare_arguments(profile), minimal = minimal_arguments();
  auto [a, b] = bench::paired_median_ms(kRuns, ours, [&] { bench::spawn_quiet(bare); });
  auto [c, d] = bench::paired_median_ms(kRuns, ours, [&] { bench::spawn_quiet(minimal); });
  auto [e, f] = bench::paired_median_ms(kRuns, [&] { run_echo(checked); }, ours);
  std::printf("Sandbox start (to the first output line, all reaped)\n");
  bench::report("sandbox run of /bin/echo", a, "bwrap, same arguments, /bin/true", b);
  bench::report("sandbox run of /bin/echo", c, "bwrap --ro-bind /usr /usr /bin/true", d);
  bench::report("check run of /bin/echo", e, "sandbox run of /bin/echo", f);
  fs::remove_all(workspace);
  return 0;
}
