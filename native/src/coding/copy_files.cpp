#include "coding/copy_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "coding_review/safe_path.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/processor_count.hpp"
#include "support/start_thread.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;
using coding_review::FolderChain;
using coding_review::InventoryFile;

namespace {

// Beyond four threads the creates contend in the file system; below a few
// hundred files a thread costs more than it saves.
constexpr std::size_t kMaxWorkers = 4;
constexpr std::size_t kFilesPerWorker = 128;

using File = std::pair<const std::string*, const InventoryFile*>;

Result<Ok, NativeError> write_copy(FolderChain& into, const std::string& rel, const InventoryFile& file) {
  VELMAR_TRY(FolderChain::Entry target, into.resolve(rel, true));
  const mode_t mode = (file.mode & S_IXUSR) ? 0700 : 0600;
  return create_new_file(EntryAt{target.parent, target.name, target.shown}, file.bytes,
                         {.create = "Create coding copy",
                          .write = "Write coding copy",
                          .sync = {},
                          .mode = mode,
                          .chmod = "Copy coding permissions"});
}

// The lowest run that failed, lowered as runs fail: a run gives up once one
// before it has failed, never for a later one, so the first failure in
// path order is always met.
void lower_to(std::atomic<std::size_t>& first_failed, std::size_t run) {
  std::size_t seen = first_failed.load();
  while (run < seen && !first_failed.compare_exchange_weak(seen, run)) {
  }
}

// One run of neighbouring paths: both copies of each file, then its
// revision while its bytes are still in cache.
struct Run {
  std::size_t index = 0, from = 0, to = 0;
  std::optional<NativeError> error;
  std::exception_ptr thrown;

  void copy(const std::vector<File>& files, int project, int baseline, const fs::path& shown,
            std::vector<std::string>& revisions, std::atomic<std::size_t>& first_failed) noexcept {
    try {
      FolderChain working(project, shown / "project"), untouched(baseline, shown / "baseline");
      for (std::size_t i = from; i < to && first_failed.load(std::memory_order_relaxed) > index; ++i) {
        const auto& [rel, file] = files[i];
        auto done = write_copy(working, *rel, *file);
        if (done) done = write_copy(untouched, *rel, *file);
        if (!done) {
          error = std::move(done).error();
          break;
        }
        revisions[i] = revision_for_bytes(file->bytes);
      }
    } catch (...) {
      thrown = std::current_exception();
    }
    if (error || thrown) lower_to(first_failed, index);
  }
};

}  // namespace

Result<std::map<std::string, std::string>, NativeError> copy_files(const coding_review::Inventory& inventory,
                                                                   int project, int baseline, const fs::path& shown) {
  std::vector<File> files;
  files.reserve(inventory.files.size());
  for (const auto& [rel, file] : inventory.files) files.emplace_back(&rel, &file);
  const std::size_t n = files.size();
  const std::size_t workers =
      std::clamp<std::size_t>(std::min<std::size_t>(processor_count(), n / kFilesPerWorker), 1, kMaxWorkers);
  std::vector<Run> runs(workers);
  for (std::size_t w = 0; w < workers; ++w) runs[w] = Run{w, n * w / workers, n * (w + 1) / workers, {}, {}};

  std::vector<std::string> revisions(n);
  std::atomic<std::size_t> first_failed{workers};
  auto copy = [&](Run& run) { run.copy(files, project, baseline, shown, revisions, first_failed); };
  std::vector<Run*> left;  // runs whose thread the system did not give
  {
    JoinedThreads threads;
    for (std::size_t w = 1; w < workers; ++w)
      if (!threads.start("Copy coding project", [&, w] { copy(runs[w]); })) left.push_back(&runs[w]);
    copy(runs[0]);
    for (Run* run : left) copy(*run);
  }
  for (const Run& run : runs) {
    if (run.thrown) std::rethrow_exception(run.thrown);
    if (run.error) return fail(*run.error);
  }
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.emplace_hint(out.end(), *files[i].first, std::move(revisions[i]));
  return out;
}

}  // namespace velmar::coding
