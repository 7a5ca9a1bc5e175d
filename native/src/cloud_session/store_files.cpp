/*
 * Reads, replaces and removes the small private files of the store, each named relative to the
 * folder's open descriptor. Reading and replacing both go through open_existing, so both refuse
 * the same kinds of file and tighten permissions first. A replacement is built under a temporary
 * name, flushed and then renamed over the old file. No lock is taken here, so keeping a read and a
 * later write together is up to the caller.
 */
#include "cloud_session/store_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::cloud_session {
namespace {

// Opens the existing file read-only without following a link, through the
// shared opener, whose errors (a link, another kind of file) pass through;
// none when it is missing. Its permissions are brought to 0600.
Result<std::optional<UniqueFd>, NativeError> open_existing(const ConfigFolder& folder, const StoreFileNames& names) {
  const auto shown = folder.path / names.name;
  auto opened = open_regular_file_nofollow_at(folder.dir.get(), std::string(names.name), shown);
  if (!opened) {
    if (opened.error().code == NativeError::Code::NotFound) return std::optional<UniqueFd>();
    return fail(std::move(opened).error());
  }
  UniqueFd fd = std::move(*opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect " + std::string(names.what), shown, errno));
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
    return fail(NativeError::io_errno("Secure " + std::string(names.what), shown, errno));
  return std::optional<UniqueFd>(std::move(fd));
}

}  // namespace

Result<std::optional<age::WipedBytes>, NativeError> read_store_file(const ConfigFolder& folder,
                                                                       const StoreFileNames& names) {
  VELMAR_TRY(auto fd, open_existing(folder, names));
  // A missing file gives none, while an empty file gives a present value of zero bytes.
  if (!fd) return std::optional<age::WipedBytes>();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0)
    return fail(NativeError::io_errno("Inspect " + std::string(names.what), folder.path / names.name, errno));
  if (static_cast<std::uint64_t>(st.st_size) > names.max_bytes) return fail(NativeError::limit_reached(std::string(names.too_large)));
  // One byte more than the limit tells a file that grew since fstat.
  age::WipedBytes bytes(names.max_bytes + 1);
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the end of the file
  // or a full buffer.
  while (got < bytes.capacity()) {
    const ssize_t n = ::read(fd->get(), bytes.data() + got, bytes.capacity() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read " + std::string(names.what), folder.path / names.name, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > names.max_bytes) return fail(NativeError::limit_reached(std::string(names.too_large)));
  bytes.resize(got);
  return std::optional(std::move(bytes));
}

Result<Ok, NativeError> write_store_file(const ConfigFolder& folder, const StoreFileNames& names,
                                         std::string_view bytes) {
  const std::string what(names.what);
  // Refuses a link or another kind of file at the name before replacing it.
  VELMAR_TRY_VOID(open_existing(folder, names));
  VELMAR_TRY(auto temp, TempFileGuard::create(folder.dir.get(), folder.path, names.label));
  VELMAR_TRY(int fd, temp.file());
  // Set before any content is written, so the bytes are not readable by others even for a moment.
  if (::fchmod(fd, 0600) != 0) return fail(NativeError::io_errno("Secure temporary " + what, temp.path(), errno));
  VELMAR_TRY_VOID(write_temporary(temp, bytes, "Store " + what));
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync " + what));
  VELMAR_TRY_VOID(publish_temporary(temp, EntryAt{folder.dir.get(), std::string(names.name), folder.path / names.name},
                                    Publish::Replace, "Publish " + what));
  // The data was flushed before the rename, so a crash leaves either the old file or the complete
  // new one. This flush makes the rename itself last; an error from it comes when the new file is
  // already in place.
  return sync_directory_fd(folder.dir.get(), folder.path);
}

Result<Ok, NativeError> remove_store_file(const ConfigFolder& folder, const StoreFileNames& names) {
  if (::unlinkat(folder.dir.get(), std::string(names.name).c_str(), 0) != 0) {
    // Nothing was removed, so there is no directory change to flush.
    if (errno == ENOENT) return Ok{};
    return fail(NativeError::io_errno("Remove " + std::string(names.what), folder.path / names.name, errno));
  }
  // As with a replacement, an error here comes after the name is already gone.
  return sync_directory_fd(folder.dir.get(), folder.path);
}

}  // namespace velmar::cloud_session
