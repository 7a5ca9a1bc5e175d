/*
 * Opens every file and starts its writeback, then fsyncs the files in turn and last the folders,
 * stopping at the first failure with the rest not yet waited for.
 */
#include "organize/stage_flush.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;

Result<Ok, NativeError> flush_stage(const std::vector<fs::path>& files, const std::vector<fs::path>& folders) {
  // Keeps the order of `files`, so opened[i] in the second loop belongs to files[i]. One
  // descriptor per file stays open until the function returns.
  std::vector<UniqueFd> opened;
  for (const auto& file : files) {
    VELMAR_TRY(UniqueFd fd, open_regular_file_nofollow(file));
    // Only a start: a file whose writing cannot start now is flushed below.
    ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    opened.push_back(std::move(fd));
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (int err = fs_step(kStageFlushStep, [&] { return sys_errno([&] { return ::fsync(opened[i].get()); }); }))
      return fail(NativeError::io_errno(kStageFlushStep, files[i], err));
  // The set drops repeats: a folder named by ten changed files is flushed once.
  for (const auto& folder : std::set<fs::path>(folders.begin(), folders.end())) {
    VELMAR_TRY(UniqueFd fd, project_layout::open_layout_folder(folder, kStageFlushStep));
    if (int err = fs_step(kStageFlushStep, [&] { return sys_errno([&] { return ::fsync(fd.get()); }); }))
      return fail(NativeError::io_errno(kStageFlushStep, folder, err));
  }
  return Ok{};
}

}  // namespace velmar::organize
