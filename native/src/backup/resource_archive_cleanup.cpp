/*
 * Removes files that have been archived and deletes archives, acting on names relative to open
 * directory descriptors. remove_sources first gathers what the archives hold, then takes each file
 * through resolving, opening, a token comparison and a CRC comparison before unlinking it.
 * delete_archives works in two passes, so a bad path in the list is found before the first
 * deletion. Both sync the folders concerned at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <map>
#include <set>

#include "backup/resource_archive.hpp"
#include "backup/zip_directory.hpp"
#include "fs/folder_names.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

// What the folder's archives hold: entry name -> (CRC-32, size) of each
// copy. An unreadable archive adds nothing.
using Holdings = std::multimap<std::string, std::pair<std::uint32_t, std::uint64_t>>;

// Every failure here only makes the result smaller. Since a file is removed only when a matching
// entry is found, missing holdings lead to files being kept, not lost.
Holdings archive_holdings(const ResourceFolder& folder) {
  Holdings out;
  auto archive = archive_directory(folder, false);
  if (!archive || !*archive) return out;
  const int dir = (*archive)->fd.get();
  auto names = folder_names_at(dir);
  if (!names) return out;
  for (const std::string& name : *names) {
    if (!is_archive_file_name(name)) continue;
    // O_NONBLOCK keeps the open from hanging on a FIFO that bears an archive's name; the fstat
    // below then drops whatever is not a regular file.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    UniqueFd held(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto entries = read_zip_directory(fd);
    if (!entries) continue;
    for (const DirectoryEntry& e : *entries) out.emplace(e.name, std::make_pair(e.crc, e.size));
  }
  return out;
}

// The CRC-32 of the open file's content, or none when it cannot be read.
std::optional<std::uint32_t> content_crc(int fd) {
  std::vector<unsigned char> buffer(262144);
  // This call returns the CRC start value, 0, which is also the result for an empty file.
  uLong crc = crc32(0, nullptr, 0);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return static_cast<std::uint32_t>(crc);
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
  }
}

// Looks for an archived copy of the content behind `fd`. Sizes are compared first because that
// needs no reading, and the file is read only if some copy has the right size. It reads from the
// descriptor's current offset, so `fd` must be freshly opened.
bool held(const Holdings& holdings, const ArchivedFile& file, int fd) {
  auto [first, last] = holdings.equal_range(file.entry);
  bool sized = false;
  for (auto it = first; it != last; ++it) sized = sized || it->second.second == file.bytes;
  if (!sized) return false;
  const auto crc = content_crc(fd);
  if (!crc) return false;
  // CRC and size must match in the same copy: with copies (A, 10) and (B, 20), a file of 20 bytes
  // with CRC A is not held.
  for (auto it = first; it != last; ++it)
    if (it->second == std::make_pair(*crc, file.bytes)) return true;
  return false;
}

}  // namespace

Result<RemovalReceipt, NativeError> remove_sources(const ResourceFolder& folder, const std::vector<ArchivedFile>& files) {
  // Read once for all files; the loop below does not change any archive.
  const Holdings holdings = archive_holdings(folder);
  RemovalReceipt receipt;
  std::map<fs::path, UniqueFd> touched;
  for (const ArchivedFile& file : files) {
    auto member = resolve_member(folder, file.path);
    // The entry name is derived again from the path, so a request cannot pair one file with the
    // entry of another.
    if (!member || member->entry != file.entry) {
      receipt.kept.push_back(file.path);
      continue;
    }
    const int fd = ::openat(member->dir.get(), member->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    UniqueFd opened(fd);
    struct stat st{};
    // The cheap checks come first, and the token and the CRC are both taken from the same open
    // descriptor, so they describe one file even if its name is reassigned between them.
    if (fd < 0 || ::fstat(fd, &st) != 0 || entry_token_for_metadata(st) != file.token ||
        !held(holdings, file, fd)) {
      receipt.kept.push_back(file.path);
      continue;
    }
    if (::unlinkat(member->dir.get(), member->name.c_str(), 0) != 0)
      return fail(NativeError::io_errno("Remove archived file", member->path, errno));
    receipt.removed.push_back(file.path);
    // One descriptor is kept for each parent folder. For a folder already present try_emplace does
    // not move from its argument, and the spare descriptor closes with `member`.
    touched.try_emplace(member->path.parent_path(), std::move(member->dir));
  }
  // Runs after the last removal, so a folder that lost many files is synced once.
  for (const auto& [path, dir] : touched) sync_directory_fd_after_commit(dir.get(), path, "Sync folder after archiving");
  return receipt;
}

Result<std::vector<std::string>, NativeError> delete_archives(const ResourceFolder& folder,
                                                              const std::vector<std::string>& archive_paths) {
  const fs::path archive_path = folder.path / kArchiveFolder;
  // Opened on first use: the Archive folder must be a real directory, since
  // a link named Archive would let these deletions reach files outside the
  // Resources folder.
  std::optional<ArchiveFolder> archive;
  const auto archive_fd = [&](const fs::path& shown) -> Result<int, NativeError> {
    if (!archive) {
      VELMAR_TRY(auto found, archive_directory(folder, false));
      // No Archive folder: the archive asked for is not there.
      if (!found) return fail(NativeError::io_errno("Inspect archive", shown, ENOENT));
      archive = std::move(found);
    }
    return archive->fd.get();
  };
  // Every path passes all its checks, in order, before anything is deleted.
  std::vector<std::string> names;
  for (const std::string& text : archive_paths) {
    const fs::path path(text);
    // The comparison is by path text, without resolving anything: x.zip directly under Archive
    // passes, while Archive/sub/x.zip and Archive/../Archive/x.zip are refused.
    if (!is_archive_file_name(path.filename().native()) || path.parent_path() != archive_path)
      return fail(NativeError::invalid("Only ZIP files in a Resources folder's Archive folder can be deleted"));
    std::string name = path.filename().native();
    VELMAR_TRY(int dir, archive_fd(path));
    struct stat st{};
    // The link itself is inspected, not its target, so a link with an archive's name fails the
    // regular file check below.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(NativeError::io_errno("Inspect archive", path, errno));
    if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("The archive is not a regular file"));
    names.push_back(std::move(name));
  }
  std::vector<std::string> deleted;
  // Each accepted path added exactly one name, so names[i] and archive_paths[i] belong together.
  // Having any name also means that `archive` was opened by the checks.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (::unlinkat(archive->fd.get(), names[i].c_str(), 0) != 0)
      return fail(NativeError::io_errno("Delete archive", fs::path(archive_paths[i]), errno));
    deleted.push_back(archive_paths[i]);
  }
  // An Archive folder left empty goes, even one emptied by other means.
  if (!archive) {
    // Reached when the request was empty. A failure to open the folder only skips the tidying and
    // is not reported.
    auto found = archive_directory(folder, false);
    if (found && *found) archive = std::move(*found);
  }
  if (archive) {
    auto left = folder_names_at(archive->fd.get());
    // Removing a directory fails when it is not empty, so a file that appears after the listing
    // keeps the folder in place; the result is ignored because the deletions themselves have
    // succeeded.
    if (left && left->empty()) (void)::unlinkat(folder.fd.get(), kArchiveFolder, AT_REMOVEDIR);
  }
  sync_directory_fd_after_commit(folder.fd.get(), folder.path, "Sync Resources folder after deleting archives");
  return deleted;
}

}  // namespace velmar::backup
