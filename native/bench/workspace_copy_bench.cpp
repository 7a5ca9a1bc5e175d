// The isolated copy made when a coding project is selected, beside `cp -a`
// of the same project, the sides taking turns, warm cache, medians. The
// project is the largest a workspace holds: 2,000 files of the sizes a
// source tree has (mostly small sources, some larger data files, a few
// assets), a few folders deep. Ours reads every file, writes it twice
// (working copy and baseline), hashes it and puts both copies on the device
// before answering; `cp -a` makes one copy and flushes nothing, so it is
// also shown made twice and flushed, the same work as ours.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "coding_review/limits.hpp"
#include "coding/selection.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

constexpr int kRuns = 5;
constexpr int kFiles = static_cast<int>(coding_review::kMaxFiles);

std::uint64_t next(std::uint64_t& seed) {
  seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return seed >> 33;
}

// Nine files in ten are sources of 0.5 to 16 KiB, one in twelve a data
// file of 16 to 128 KiB, one in fifty an asset of 128 KiB to 1 MiB.
std::size_t file_size(std::uint64_t& seed) {
  const std::uint64_t kind = next(seed) % 100;
  if (kind < 2) return 131072 + next(seed) % 917504;
  if (kind < 10) return 16384 + next(seed) % 114688;
  return 512 + next(seed) % 15872;
}

// src/<area>/<module>/<file> and a few shallower and deeper ones.
fs::path file_path(int i) {
  const std::string area = "area" + std::to_string(i % 12), module = "module" + std::to_string(i % 7);
  const std::string name = "file" + std::to_string(i) + ".ts";
  switch (i % 5) {
    case 0: return fs::path("src") / area / name;
    case 1: return fs::path("src") / area / module / name;
    case 2: return fs::path("src") / area / module / "internal" / name;
    case 3: return fs::path("test") / area / name;
    default: return fs::path("assets") / area / module / name;
  }
}

std::uint64_t write_project(const fs::path& project) {
  std::uint64_t seed = 44, total = 0;
  fs::create_directories(project);
  std::ofstream(project / "package.json") << R"({"name":"bench","version":"1.0.0"})";
  total += 34;
  for (int i = 1; i < kFiles; ++i) {
    const fs::path path = project / file_path(i);
    fs::create_directories(path.parent_path());
    const std::string text = bench::note(static_cast<std::uint64_t>(i), file_size(seed));
    std::ofstream(path, std::ios::binary) << text;
    if (i % 40 == 0) ::chmod(path.c_str(), 0755);
    total += text.size();
  }
  return total;
}

}  // namespace

int main() {
  std::string pattern = (fs::canonical(system_temp_dir()) / "velmar-workspace-copy-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path project = root / "project", config = root / "config", peer = root / "peer";
  const std::uint64_t total = write_project(project);
  if (total > coding_review::kMaxTotalBytes) {
    std::fprintf(stderr, "the bench project is larger than a workspace holds\n");
    return 1;
  }

  int turn = 0;
  auto clear = [&] {
    fs::remove_all(config);
    fs::remove_all(peer);
    fs::create_directories(config);
    fs::permissions(config, fs::perms::owner_all);
    fs::create_directories(peer);
    ::sync();
  };
  auto ours = [&] {
    coding::CodingState state(config);
    coding::SelectionRules rules;
    rules.private_roots.push_back(config);
    const std::string chat = "chat-" + std::to_string(++turn);
    const coding::RunOwner owner{"owner-doc", "doc-1", chat, "/notes/Plan.md", "/notes/Plan/Conversations/" + chat};
    auto r = coding::select(state, rules, owner, project);
    if (!r) {
      std::fprintf(stderr, "select failed: %s\n", r.error().text().c_str());
      std::exit(1);
    }
  };
  auto once = [&] { bench::spawn_quiet({"cp", "-a", project.string(), (peer / "project").string()}); };
  auto twice_flushed = [&] {
    once();
    bench::spawn_quiet({"cp", "-a", project.string(), (peer / "baseline").string()});
    bench::spawn_quiet({"sync", "-f", peer.string()});
  };
  auto [a, b] = bench::paired_median_ms(kRuns, ours, once, clear);
  auto [c, d] = bench::paired_median_ms(kRuns, ours, twice_flushed, clear);
  std::printf("Isolated copy (%d files, %.1f MiB)\n", kFiles, static_cast<double>(total) / 1048576);
  bench::report("select: both copies, flushed", a, "cp -a", b);
  bench::report("select: both copies, flushed", c, "cp -a twice, sync -f", d);
  fs::remove_all(root);
  return 0;
}
