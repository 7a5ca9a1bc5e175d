/*
 * Reads and replaces one size-capped UTF-8 text beneath an already open directory descriptor. A
 * read opens the file, checks type, size and mode through that same descriptor, and returns the
 * text with a revision derived from its bytes. A write takes the cross-process lock, reads the
 * current file the same way, tests its revision against the caller's precondition, then fills a
 * temporary file, syncs it and publishes it under the final name. Both sides compute the revision
 * with the same function, so the one a write returns can serve as the precondition of the next
 * write.
 */
#include "cloud_index/cloud_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::cloud {

namespace fs = std::filesystem;

NativeError cloud_index_too_large() {
  return NativeError::limit_reached("the cloud index is limited to 8388608 bytes");
}

// Takes the snapshot as an rvalue so that megabytes of text are moved, not copied. Two nulls mean
// no index file; a file of zero bytes gives an empty string and a revision.
Json to_json(CloudIndexSnapshot&& snapshot) {
  Json out = Json::object();
  out["text"] = snapshot.text ? Json(std::move(*snapshot.text)) : Json(nullptr);
  out["revision"] = snapshot.revision ? Json(std::move(*snapshot.revision)) : Json(nullptr);
  return out;
}

Result<CloudIndexSnapshot, NativeError> read_index_at(int dir, const fs::path& dir_path) {
  const fs::path path = dir_path / kCloudIndexName;
  // No link followed, and no wait on a FIFO planted at the name.
  UniqueFd fd(::openat(dir, kCloudIndexName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return CloudIndexSnapshot{};
    if (errno == ELOOP) return fail(NativeError::invalid("The cloud index must be a regular file, not a symlink"));
    return fail(NativeError::io_errno("Open cloud index", path, errno));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect cloud index", path, errno));
  // The non-blocking open succeeds on a FIFO too, so the type is settled here, before st_size is
  // used as a length.
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("The cloud index must be a regular file"));
  if (static_cast<std::size_t>(st.st_size) > kCloudIndexLimit) return fail(cloud_index_too_large());
  // The mask also covers the setuid, setgid and sticky bits, so 0644 and 04600 are both brought
  // back to 0600, even by a plain read.
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
    return fail(NativeError::io_errno("Restrict cloud index permissions", path, errno));
  // Sized by the metadata; one byte past the limit tells a file that grew
  // since then.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    // A 10-byte file gets an 11-byte buffer: one read gives 10, the next gives 0 and ends the
    // loop. If the file grew and filled all 11, the buffer jumps once to 8388609 bytes; filling
    // that too ends the loop, and the size test below refuses it.
    if (got == bytes.size()) {
      if (bytes.size() > kCloudIndexLimit) break;
      bytes.resize(kCloudIndexLimit + 1);
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(NativeError::io_errno("Read cloud index", path, errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kCloudIndexLimit) return fail(cloud_index_too_large());
  bytes.resize(got);
  if (!is_valid_utf8(bytes)) return fail(NativeError::invalid("The cloud index is not valid UTF-8"));
  // Taken before the next line moves the bytes away.
  std::string revision = revision_for_bytes(bytes);
  return CloudIndexSnapshot{std::move(bytes), std::move(revision)};
}

namespace {

// Must run under the index lock, or the revision could be stale by the publish. A conflict carries
// the revision found, or none when the file is gone, so the caller can tell the two apart.
Result<Ok, NativeError> check_precondition(const WritePrecondition& precondition,
                                           const std::optional<std::string>& current, const fs::path& path) {
  if (precondition.kind == WritePrecondition::Kind::Absent) {
    if (current) return fail(NativeError::already_exists(display_path(path)));
    return Ok{};
  }
  if (!current) return fail(NativeError::revision_conflict(display_path(path), std::nullopt));
  if (*current != precondition.revision) return fail(NativeError::revision_conflict(display_path(path), *current));
  return Ok{};
}

}  // namespace

Result<std::string, NativeError> write_index_at(int dir, const fs::path& dir_path, std::string_view contents,
                                                const WritePrecondition& precondition, const LockWait& wait) {
  // Refused before anything on disk is touched.
  if (contents.size() > kCloudIndexLimit) return fail(cloud_index_too_large());
  const fs::path path = dir_path / kCloudIndexName;
  // Held until return: the read, the check and the publish happen under it.
  VELMAR_TRY(UniqueFd lock, lock_cloud_index(dir, dir_path, wait));
  VELMAR_TRY(CloudIndexSnapshot current, read_index_at(dir, dir_path));
  VELMAR_TRY_VOID(check_precondition(precondition, current.revision, path));
  // Only the revision was needed; this frees up to 8 MiB before the new text is written.
  current.text.reset();

  const TempNames names{1024, "Could not allocate a unique temporary file for the cloud index"};
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(dir, dir_path, "cloud-index", "Create temporary cloud index", names));
  VELMAR_TRY_VOID(write_temporary(temp, contents, "Write temporary cloud index"));
  // Synced before the publish, so that after a crash the final name does not refer to contents
  // that never reached the disk.
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync temporary cloud index"));
  const EntryAt target{dir, kCloudIndexName, path};
  // The lock binds only processes that take it, so a write that expects no file also asks the
  // publish itself not to replace one.
  const Publish mode = precondition.kind == WritePrecondition::Kind::Absent ? Publish::NoReplace : Publish::Replace;
  VELMAR_TRY_VOID(publish_temporary(temp, target, mode, "Publish cloud index"));
  // The index is replaced already; a failed flush is still the answer.
  VELMAR_TRY_VOID(sync_directory_fd(dir, dir_path));
  return revision_for_bytes(contents);
}

}  // namespace velmar::cloud
