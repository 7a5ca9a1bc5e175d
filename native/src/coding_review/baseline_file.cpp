#include "coding_review/baseline_file.hpp"

#include "coding_review/file_bytes.hpp"
#include "coding_review/safe_path.hpp"

namespace velmar::coding_review {

Result<std::string, NativeError> baseline_bytes(int base, const std::filesystem::path& shown, std::string_view rel) {
  VELMAR_TRY(ResolvedPath file, safe_path(base, shown, rel, false));
  return bytes_at(file.parent.get(), file.name, file.shown);
}

}  // namespace velmar::coding_review
