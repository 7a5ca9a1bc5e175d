#include "coding_review/baseline_file.hpp"

#include "coding_review/file_bytes.hpp"
#include "coding_review/safe_path.hpp"

namespace velmar::coding_review {

Result<std::string, NativeError> baseline_bytes(int base, const std::filesystem::path& shown, std::string_view rel) {
  // The map comes from a reference file on disk: its paths obey the same
  // rules as the files of a copy.
  VELMAR_TRY(ResolvedPath file, safe_path(base, shown, rel, false));
  return bytes_at(file.parent.get(), file.name, file.shown);
}

}  // namespace velmar::coding_review
