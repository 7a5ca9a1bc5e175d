/*
 * Reads one regular file whole into memory, reached by name in an open folder or by path. Both
 * routes end in read_bounded, which enforces the size limit on the bytes it receives. The folder
 * route also hands back the mode.
 */
#include "coding_review/file_bytes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "coding_review/limits.hpp"
#include "fs/revision.hpp"

namespace velmar::coding_review {
namespace {

Result<std::string, NativeError> read_bounded(const UniqueFd& file, off_t size_hint,
                                              const std::filesystem::path& shown) {
  // The size is a hint only: the file may grow while it is read, so the
  // read itself stops one byte past the limit.
  std::string out;
  // The extra byte lets an accurate hint finish without growing: a 100-byte file gets 101, reads
  // 100, then sees end of file. A negative hint counts as 0.
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(size_hint, 0)), kFileBytes) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // Being full at kFileBytes + 1 proves the file too large; one of exactly 4,194,304 bytes
      // leaves the last byte unfilled and passes.
      if (out.size() > kFileBytes) break;
      out.resize(std::min(out.size() * 2 + 4096, kFileBytes + 1));
    }
    const ssize_t n = ::read(file.get(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(NativeError::io_errno("Read coding file", shown, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kFileBytes) return fail(NativeError::limit_reached(kFileLimit));
  // Drops the unfilled tail, whose zero bytes would otherwise count as file content.
  out.resize(have);
  return out;
}

}  // namespace

Result<FileBytes, NativeError> file_at(int dir, const std::string& name, const std::filesystem::path& shown) {
  struct stat st{};
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(dir, name, shown.native(), st));
  VELMAR_TRY(std::string data, read_bounded(file, st.st_size, shown));
  return FileBytes{std::move(data), st.st_mode};
}

Result<std::string, NativeError> bytes_at(int dir, const std::string& name, const std::filesystem::path& shown) {
  VELMAR_TRY(FileBytes file, file_at(dir, name, shown));
  return std::move(file.bytes);
}

Result<std::string, NativeError> bytes(const std::filesystem::path& path) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(path));
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return fail(NativeError::io_errno("Read coding file", path, errno));
  return read_bounded(file, st.st_size, path);
}

}  // namespace velmar::coding_review
