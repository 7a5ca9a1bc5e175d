#include "project_layout/transaction_files.hpp"

#include "fs/write_kit.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<Ok, NativeError> write_new_file(const fs::path& path, std::string_view bytes, std::string_view operation) {
  return create_new_file(EntryAt::of(path), bytes, {operation, operation, "Sync layout marker"});
}

}  // namespace velmar::project_layout
