// The file commands' bodies beside their floors, measured in one run with
// the two sides taking turns: a text read with its revision against
// `cat FILE | sha256sum` (and, with the answer made ready for the page,
// against `openssl dgst -sha256`), a durable text save against a bare C write + fsync
// + rename + directory fsync, and folder-tree listings against `find`.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "bridge/answer_body.hpp"
#include "fs/atomic_write.hpp"
#include "fs/authorize.hpp"
#include "fs/directory_listing.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_locks.hpp"
#include "fs/preserve_metadata.hpp"
#include "fs/write_kit.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;
using bench::report;
using bench::spawn_quiet;

extern char** environ;

namespace {

using bench::time_ms;

constexpr int kRuns = 7;
// A flush's time varies more than a read's: the saves take more turns.
constexpr int kSaveRuns = 31;

double median_ms(const std::function<void()>& fn) {
  fn();  // warm the cache: both sides read from memory
  std::vector<double> v;
  for (int i = 0; i < kRuns; ++i) v.push_back(time_ms(fn));
  return bench::median(std::move(v));
}

// Both sides alternately, so a change in machine load reaches both.
std::pair<double, double> paired_median_ms(const std::function<void()>& ours, const std::function<void()>& peer,
                                           int runs = kRuns) {
  ours();
  peer();
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(time_ms(ours));
    b.push_back(time_ms(peer));
  }
  return {bench::median(std::move(a)), bench::median(std::move(b))};
}

// Figures under load say little alone: the load goes beside them.
double load_average() {
  double load[1] = {-1};
  ::getloadavg(load, 1);
  return load[0];
}

// The floor a durable save is held to: a fresh temporary file created
// exclusively, written, flushed, renamed over the target, the folder flushed.
void bare_durable_write(const fs::path& dir, const std::string& bytes) {
  static int turn = 0;
  fs::path tmp = dir / ("bare-" + std::to_string(turn++) + ".tmp"), target = dir / "bare.md";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
  ::fsync(fd);
  ::close(fd);
  ::rename(tmp.c_str(), target.c_str());
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(d);
  ::close(d);
}

// What a save must do beyond the floor, each part alone on a warm cache: the
// parts that run beside the flush cost the save little, the rest adds up.
void report_save_parts(const fs::path& file, const std::string& text, StateRegistry& states) {
  const EntryAt at = EntryAt::of(file);
  auto part = [](const char* what, const std::function<void()>& fn) {
    std::printf("  %-42s %9.3f ms\n", what, median_ms(fn));
  };
  std::printf("A save's own parts (beside the flush: the hashes and the current file's first read):\n");
  part("authorize the path", [&] {
    if (!authorize_existing_or_create_for_roles(states, file, kDocumentRoles)) std::exit(1);
  });
  part("SHA-256 of the new text (receipt)", [&] { revision_for_bytes(text); });
  part("read the current file (precondition)", [&] {
    if (!FileContents::read_if_exists(at)) std::exit(1);
  });
  auto current = FileContents::read_if_exists(at);
  part("SHA-256 of the current file (match)", [&] { current->revision(); });
  part("compare it again before publishing", [&] {
    if (!current->unchanged_at(at)) std::exit(1);
  });
  part("keep mode, ACL and user attributes", [&] {
    auto temp = TempFileGuard::create(file.parent_path(), "bench");
    if (!temp || !apply_destination_metadata(*temp->file(), temp->path(), at)) std::exit(1);
  });
}

// What a named step adds to the call it wraps while no fault probe is set,
// as the product always runs: one atomic load and a branch on null.
void report_fs_step_cost() {
  constexpr int kCalls = 50'000'000;
  volatile int sink = 0;
  auto bare = [&] {
    for (int i = 0; i < kCalls; ++i) sink = sink + 1;
  };
  auto stepped = [&] {
    for (int i = 0; i < kCalls; ++i) fs_step("Bench step", [&] { sink = sink + 1; return 0; });
  };
  double ours = median_ms(stepped), peer = median_ms(bare);
  std::printf("%-44s %9.3f ns   %-34s %9.3f ns   ratio %.2f\n", "fs_step around a trivial call", ours * 1e6 / kCalls,
              "the call alone", peer * 1e6 / kCalls, ours / peer);
}

}  // namespace

// `files-bench read|save|listing` runs that part alone, for a profiler.
int main(int argc, char** argv) {
  const std::string_view only = argc > 1 ? argv[1] : "";
  auto wanted = [&](std::string_view part) { return only.empty() || only == part; };
  if (only.empty()) report_fs_step_cost();

  std::string pattern = (fs::canonical(system_temp_dir()) / "velmar-files-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  fs::path root = pattern;
  fs::create_directories(root / "config");
  fs::create_directories(root / "docs");
  fs::path work = root / "work";
  fs::create_directories(work);

  StateRegistry states;
  auto registry = GrantRegistry::load(root / "config", root / "docs");
  if (!registry || !(*registry)->grant_trusted_selection(GrantRole::Workspace, work)) return 1;
  states.manage(*registry);

  // The read command's body: authorize, lock, read, hash, answer value.
  // The bridge turns the value into JSON text afterwards; that cost is
  // printed on its own line.
  auto read_command = [&](const fs::path& p) {
    auto resolved = authorize_existing_for_roles(states, p, kDocumentRoles);
    auto lock = lock_path(resolved->path, "File read lock is poisoned");
    auto snapshot = read_text_snapshot(resolved->at());
    if (!snapshot) std::exit(1);
    return to_json(std::move(*snapshot));
  };
  for (std::size_t mib : {1, 64}) {
    if (!wanted("read")) break;
    std::string text(mib * 1048576, 'a');
    for (std::size_t i = 80; i < text.size(); i += 81) text[i] = '\n';
    fs::path file = work / ("read-" + std::to_string(mib) + ".md");
    std::ofstream(file, std::ios::binary) << text;
    const std::string size = std::to_string(mib) + " MiB";
    auto [ours, peer] = paired_median_ms([&] { read_command(file); },
                                         [&] { spawn_quiet({"sh", "-c", "cat '" + file.string() + "' | sha256sum"}); });
    report(("read_text_file_with_revision " + size).c_str(), ours, "cat FILE | sha256sum", peer);
    // What the bridge hands the page: the answer's text ready to send.
    auto [sent, openssl] = paired_median_ms([&] { bridge::answer_body(read_command(file)); },
                                            [&] { spawn_quiet({"openssl", "dgst", "-sha256", file.string()}); });
    report(("  the same, answer ready to send " + size).c_str(), sent, "openssl dgst -sha256", openssl);
  }

  if (wanted("save")) {
    std::string text(1048576, 'b');
    fs::path file = work / "save.md";
    auto [ours, peer] = paired_median_ms(
        [&] {
          auto resolved = authorize_existing_or_create_for_roles(states, file, kDocumentRoles);
          if (!atomic_write_text(*resolved, text, std::nullopt)) std::exit(1);
        },
        [&] { bare_durable_write(work, text); }, kSaveRuns);
    report("write_text_file_with_revision 1 MiB", ours, "write+fsync+rename+dir fsync", peer);
    // As the editor saves: each edit on condition that the file still has
    // the revision the last save handed back, which checks the current file
    // first. The edits alternate, so no text is ever saved twice in a row.
    auto resolved = authorize_existing_or_create_for_roles(states, file, kDocumentRoles);
    auto first = atomic_write_text(*resolved, text, std::nullopt);
    if (!first) std::exit(1);
    std::string edited = text;
    edited[0] = 'c';
    std::string last = first->revision;
    bool edit = true;
    auto [matched, bare] = paired_median_ms(
        [&] {
          auto again = authorize_existing_or_create_for_roles(states, file, kDocumentRoles);
          auto saved = atomic_write_text(*again, edit ? edited : text, WritePrecondition::match(last));
          if (!saved) std::exit(1);
          last = saved->revision;
          edit = !edit;
        },
        [&] { bare_durable_write(work, text); }, kSaveRuns);
    report("  the same, on condition of its revision", matched, "write+fsync+rename+dir fsync", bare);
    std::printf("  (load average %.1f)\n", load_average());
    report_save_parts(file, text, states);
  }

  // Notes of a realistic length, so that the conversation check has bytes
  // to look at: 100 or 1,000 folders of 99 Markdown files each.
  const std::string note = "# note\n\n" + std::string(300, 'x') + "\n";
  for (int folders : {100, 1000}) {
    if (!wanted("listing")) break;
    fs::path tree = work / ("tree-" + std::to_string(folders));
    for (int d = 0; d < folders; ++d) {
      fs::path folder = tree / ("folder-" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < 99; ++f) std::ofstream(folder / ("note-" + std::to_string(f) + ".md")) << note;
    }
    // What the command hands the bridge: the listing in its packed form.
    std::string answer;
    auto list = [&] {
      auto resolved = authorize_existing_for_roles(states, tree, kDocumentRoles);
      auto text = read_directory_tree_packed(*resolved, false);
      if (!text) std::exit(1);
      answer = std::move(*text);
    };
    const std::string entries = std::to_string(folders * 100 / 1000) + ",000 entries";
    double first = time_ms(list);
    auto [ours, peer] = paired_median_ms(list, [&] { spawn_quiet({"find", tree.string()}); });
    report(("read_directory_v2 " + entries + ", packed").c_str(), ours, "find", peer);
    std::printf("  (first listing of the tree %.2f ms; load average %.1f)\n", first, load_average());
  }

  fs::remove_all(root);
  return 0;
}
