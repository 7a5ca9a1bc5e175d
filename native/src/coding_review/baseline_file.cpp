#include "coding_review/baseline_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "coding_review/file_bytes.hpp"
#include "coding_review/limits.hpp"
#include "coding_review/path_rules.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding_review {

Result<std::string, NativeError> baseline_bytes(int base, const std::filesystem::path& shown, std::string_view rel) {
  // The map comes from a reference file on disk: its paths obey the same
  // rules as the files of a copy.
  VELMAR_TRY_VOID(relative(rel));
  if (excluded(rel)) return fail(NativeError::invalid(kExcludedPath));
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    const std::string_view part = rel.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  UniqueFd current(::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
  std::filesystem::path at = shown;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    struct stat st{};
    if (::fstatat(current.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(NativeError::io_errno("Inspect coding subdirectory", at, errno));
    if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid(kLinkTraversal));
    UniqueFd next(::openat(current.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // Swapped for a link or a file since it was looked at.
      if (errno == ENOTDIR || errno == ELOOP) return fail(NativeError::invalid(kLinkTraversal));
      return fail(NativeError::io_errno("Inspect coding subdirectory", at, errno));
    }
    current = std::move(next);
  }
  return bytes_at(current.get(), parts.back(), at / parts.back());
}

}  // namespace velmar::coding_review
