// The transfer archive beside its peers, in one run with the sides taking
// turns: an export of 10,000 Markdown files (64 MB) against `zip -q -r` of
// the same folder, an inspection of that archive against `unzip -tq`, and an
// import of it against `unzip -q`. BENCH_FILE_BYTES sets the size of a file
// (the window's bench writes notes of about 60 bytes). BENCH_BUSY=1 has a
// child leave 64 MB of unwritten data beside each timed import, ours and
// `unzip -q` alike, as other programs on the machine do. The export also flushes its archive and
// inspects it again before it publishes; the inspection copies the archive
// into its private snapshot and hashes every document as well as inflating
// it; the import inspects it again and flushes every file and folder it
// makes before it publishes them, and moves the archive's app state (its file
// tree names every note) to the new places. The import as the window runs it follows
// an inspection that holds its snapshot, so it only hashes the archive
// again before it writes. The listing the export plan asks for first walks
// the library reading each note once, against `find -exec cat` of its notes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "fs/revision.hpp"
#include "support/system_temp_dir.hpp"
#include "transfer/export.hpp"
#include "transfer/front_matter_head.hpp"
#include "transfer/held_inspection.hpp"
#include "transfer/import.hpp"
#include "transfer/inspection.hpp"
#include "transfer/inventory.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

using bench::report;
using bench::spawn_quiet;

constexpr int kFiles = 10000;
constexpr int kRuns = 3;
// A schema-2 state of an organized library whose file tree lists `files`,
// a folder per parent as the library holds them.
std::string app_state_listing(const fs::path& library, const std::vector<fs::path>& files) {
  nlohmann::json folders = nlohmann::json::array();
  for (const fs::path& file : files) {
    const fs::path folder = file.parent_path();
    if (folders.empty() || folders.back()["path"] != folder.string())
      folders.push_back({{"name", folder.filename().string()}, {"path", folder.string()}, {"type", "folder"},
                         {"children", nlohmann::json::array()}});
    folders.back()["children"].push_back(
        {{"name", file.filename().string()}, {"path", file.string()}, {"type", "file"}});
  }
  nlohmann::json tree = nlohmann::json::array(
      {{{"name", library.filename().string()}, {"path", library.string()}, {"type", "folder"}, {"children", folders}}});
  const nlohmann::json layout = {{"version", 1},          {"migrationStatus", "organized"}, {"projects", nlohmann::json::array()},
                                 {"fileGroups", nlohmann::json::array()}, {"disconnectedGroups", nlohmann::json::array()},
                                 {"activeProjectIds", nlohmann::json::array()}};
  return nlohmann::json{{"schemaVersion", 2},
                        {"data", {{"homeFolder", library.string()}, {"projectLayout", layout}, {"fileTree", tree}}}}
      .dump();
}

}  // namespace

int main() {
  const char* bytes = std::getenv("BENCH_FILE_BYTES");
  const std::size_t kFileBytes = bytes ? std::strtoull(bytes, nullptr, 10) : 64'000'000 / kFiles;
  const fs::path dir = system_temp_dir() / ("velmar-transfer-bench-" + std::to_string(::getpid()));
  const fs::path library = dir / "Library";
  fs::create_directories(library);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  transfer::ExportRequest request;
  const std::vector<fs::path> files = bench::write_library(library, kFiles, kFileBytes);
  std::vector<transfer::ResolvedPrecondition> preconditions;
  for (const auto& file : files) preconditions.emplace_back(file, revision_for_file(file).value());
  request.preconditions = [&preconditions](const auto&) -> Result<std::vector<transfer::ResolvedPrecondition>, NativeError> {
    return preconditions;
  };
  // The app state the window carries: its file tree names every note, so
  // it is megabytes that the export checks, stores and reads back.
  const std::string state = app_state_listing(library, files);
  request.app_state_path = dir / "appstate.json";
  std::ofstream(request.app_state_path, std::ios::binary) << state;
  request.expected_app_state_revision = revision_for_bytes(state);
  request.portable_app_state_text = state;
  request.roots.push_back({{"library", library.string(), "Library"}, library});

  // The listing the export plan asks for first: the walk reads each note
  // once, keeping its front-matter head and revision, against reading
  // every note once with `cat`.
  auto root = open_granted(library, library);
  if (!root) {
    std::fprintf(stderr, "library: %s\n", root.error().text().c_str());
    std::exit(1);
  }
  const transfer::InventoryReading heads{nullptr, nullptr,
                                         [](std::string& text) {
                                           auto head = transfer::front_matter_head(text);
                                           text = head ? std::string(*head) : std::string();
                                         },
                                         std::size_t{8} << 20, [](const fs::path&) { return true; }};
  auto [listing, cat] = bench::paired_median_ms(
      kRuns,
      [&] {
        auto listed = transfer::list_markdown_inventory_reading(*root, heads);
        if (!listed || listed->size() != files.size()) {
          std::fprintf(stderr, "listing failed: %s\n", listed ? "not every note" : listed.error().text().c_str());
          std::exit(1);
        }
      },
      [&] { spawn_quiet({"find", library.string(), "-name", "*.md", "-exec", "cat", "{}", "+"}); });

  int run = 0;
  std::string last;
  auto [ours, peer] = bench::paired_median_ms(
      kRuns,
      [&] {
        auto destination = open_parent_by_path(dir / ("Export " + std::to_string(run++) + ".velmar"));
        if (!destination) {
          std::fprintf(stderr, "export folder: %s\n", destination.error().text().c_str());
          std::exit(1);
        }
        request.destination = std::move(*destination);
        auto receipt = transfer::export_transfer_archive(request);
        if (!receipt) {
          std::fprintf(stderr, "export failed: %s\n", receipt.error().text().c_str());
          std::exit(1);
        }
        last = request.destination.path;
      },
      [&] {
        fs::remove(dir / "peer.zip");
        spawn_quiet({"zip", "-q", "-r", (dir / "peer.zip").string(), library.string()});
      });
  std::printf("Transfer archives (%d files of %zu bytes)\n", kFiles, kFileBytes);
  report("listing with heads (the walk)", listing, "find -exec cat", cat);
  report("export (with flush and re-inspection)", ours, "zip -q -r", peer);

  auto [inspect, test] = bench::paired_median_ms(
      kRuns,
      [&] {
        auto inspection = transfer::inspect_transfer_archive(EntryAt::of(last), true);
        if (!inspection) {
          std::fprintf(stderr, "inspection failed: %s\n", inspection.error().text().c_str());
          std::exit(1);
        }
      },
      [&] { spawn_quiet({"unzip", "-tq", last}); });
  report("inspection", inspect, "unzip -tq", test);

  const fs::path imports = dir / "imports";
  fs::create_directories(imports);
  const std::string revision = revision_for_file(last).value();
  const transfer::ImportAccessHooks hooks{[](const fs::path&, EntryIdentity) { return Result<Ok, NativeError>(Ok{}); },
                                          [](const fs::path&) { return Result<Ok, NativeError>(Ok{}); }};
  int imported = 0;
  // Into a folder of its own each time, from the snapshot an inspection held when there is one.
  const auto import_into_new_folder = [&](transfer::HeldInspection* held) {
    const fs::path parent = imports / ("ours " + std::to_string(imported++));
    fs::create_directories(parent);
    auto receipt = transfer::apply_transfer_archive_with_access_hooks(
        {EntryAt::of(last), revision, EntryAt::of(parent), request.app_state_path, held}, hooks);
    if (!receipt) {
      std::fprintf(stderr, "import failed: %s\n", receipt.error().text().c_str());
      std::exit(1);
    }
  };
  auto [import, unzip] = bench::paired_median_ms(
      kRuns,
      [&] { import_into_new_folder(nullptr); },
      [&] { spawn_quiet({"unzip", "-q", last, "-d", (imports / "peer").string()}); },
      // Untimed, and everything written so far put on the device: neither
      // side pays for removing or flushing what the other wrote.
      [&] {
        fs::remove_all(imports / "peer");
        ::sync();
        bench::maybe_busy(dir);
      });
  report("import (with its flushes)", import, "unzip -q", unzip);

  transfer::HeldInspection held;
  auto [after_inspection, unzip_again] = bench::paired_median_ms(
      kRuns,
      [&] { import_into_new_folder(&held); },
      [&] { spawn_quiet({"unzip", "-q", last, "-d", (imports / "peer").string()}); },
      // Untimed as above, and the page's inspection made, holding its snapshot.
      [&] {
        fs::remove_all(imports / "peer");
        auto inspected = transfer::open_inspected_transfer_archive(EntryAt::of(last), true);
        if (!inspected) {
          std::fprintf(stderr, "inspection failed: %s\n", inspected.error().text().c_str());
          std::exit(1);
        }
        held.hold(std::move(*inspected));
        ::sync();
        bench::maybe_busy(dir);
      });
  report("import after the page's inspection", after_inspection, "unzip -q", unzip_again);
  fs::remove_all(dir);
  return 0;
}
