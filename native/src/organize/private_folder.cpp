/*
 * Makes a folder through create_unique_directory and rewords its InvalidArgument failure as the
 * refusal text the caller passed in.
 */
#include "organize/private_folder.hpp"

#include "fs/write_kit.hpp"
#include "project_layout/layout_errors.hpp"

namespace velmar::organize {

// `parent_fd` is only borrowed and stays the caller's to close; it must be open on the folder
// `parent` names.
Result<std::string, NativeError> create_private_folder(int parent_fd, const std::filesystem::path& parent,
                                                       const std::string& prefix, const char* step,
                                                       const char* exhausted, std::string (*suffix)()) {
  auto made = create_unique_directory(parent_fd, parent, prefix, step, 0700, suffix);
  // Every other failure is the io_error of the step that failed.
  if (!made && made.error().code == NativeError::Code::InvalidArgument)
    return fail(project_layout::migration_invalid(exhausted));
  return made;
}

}  // namespace velmar::organize
