#include "project_layout/transaction_files.hpp"

#include "fs/write_kit.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<Ok, NativeError> write_new_file(const fs::path& path, std::string_view bytes, std::string_view operation) {
  VELMAR_TRY(GrantedPath at, open_layout_parent(path, "Open directory"));
  return create_new_file(at.at(), bytes, {operation, operation, "Sync layout marker"});
}

}  // namespace velmar::project_layout
