/*
 * Creates files by way of their opened parent folder and lets a caller postpone the flush, in
 * which case flush_new_file must run before anything relies on the contents surviving a crash.
 */
#include "project_layout/transaction_files.hpp"

#include "fs/write_kit.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kSync = "Sync layout marker";
}  // namespace

Result<Ok, NativeError> write_new_file(const fs::path& path, std::string_view bytes, std::string_view operation) {
  VELMAR_TRY(GrantedPath at, open_layout_parent(path, "Open directory"));
  return create_new_file(at.at(), bytes, {operation, operation, kSync});
}

Result<Ok, NativeError> write_new_file_unflushed(const fs::path& path, std::string_view bytes,
                                                 std::string_view operation) {
  VELMAR_TRY(GrantedPath at, open_layout_parent(path, "Open directory"));
  return create_new_file(at.at(), bytes, {operation, operation, ""});
}

Result<Ok, NativeError> flush_new_file(const fs::path& path) {
  // The file must already exist. Syncing through a fresh descriptor still covers the earlier
  // writes, because fsync acts on the file and not on the descriptor that wrote it.
  VELMAR_TRY(UniqueFd file, open_layout_file(path));
  return sync_file_fd(file.get(), path, kSync);
}

}  // namespace velmar::project_layout
