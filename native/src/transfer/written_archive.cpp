/*
 * Runs three background parts over one open file: a hash of all its bytes, a check of each
 * document, and a check of the ZIP metadata that also collects the entry names. Meanwhile the
 * calling thread compares the manifest and app state entries. The results are then taken in a
 * fixed order, so the error reported does not depend on which part finishes first. The hash is
 * returned as the revision only once every check has passed.
 */
#include "transfer/written_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

#include "backup/zip_reader.hpp"
#include "fs/revision.hpp"
#include "support/processor_count.hpp"
#include "support/unique_fd.hpp"
#include "transfer/inspection.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

Result<std::string, NativeError> revision_at(int fd, const fs::path& shown) {
  RevisionHasher hasher;
  std::string buffer(std::size_t{1} << 20, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    // An interrupted read is repeated at the same offset. `at` moves only by the bytes received,
    // so a short read loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read file", shown, errno));
    if (n == 0) return hasher.finish();
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

Result<Ok, NativeError> entry_is(const backup::ZipReader& reader, const std::string& name, std::uint64_t limit,
                                 std::string_view expected, const char* mismatch) {
  VELMAR_TRY(std::string bytes, read_zip_entry(reader, name, limit));
  if (bytes != expected) return fail(invalid(mismatch));
  return Ok{};
}

}  // namespace

Result<std::string, NativeError> check_written_archive(int fd, const fs::path& shown, const WrittenArchive& written) {
  // Each part runs on threads of its own; the answers are taken in the
  // order of the checks, so the first failure is the one the sequence
  // would meet.
  OrderedPool<Result<std::string, NativeError>> revision(1, 1, 1, [&](std::size_t) { return revision_at(fd, shown); });
  // The reader owns this duplicate while the caller keeps `fd`. Both share one file offset, so the
  // hash running alongside has to read by position.
  UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own) return fail(NativeError::io_errno("Open transfer archive", shown, errno));
  auto opened = backup::ZipReader::open(std::move(own), kMaxArchiveEntries);
  // A failed hash comes first in the order of checks, so its error wins over the failure to open.
  if (!opened) {
    VELMAR_TRY_VOID(revision.next());
    return fail(transfer_error("Open transfer archive", shown, opened.error().message));
  }
  const backup::ZipReader& reader = *opened;
  const std::vector<TransferDocument>& documents = written.documents;
  OrderedPool<Result<Ok, NativeError>> document_checks(
      documents.size(), std::min<std::size_t>(4, processor_count()), 16,
      [&](std::size_t i) { return check_document(reader, documents[i]); });
  // Filled by the metadata part, so it must not be read until metadata.next() has returned.
  std::set<std::string> names;
  OrderedPool<Result<Ok, NativeError>> metadata(1, 1, 1, [&](std::size_t) { return validate_zip_metadata(reader, names); });
  auto manifest = entry_is(reader, kManifestEntry, kManifestLimit, written.manifest_bytes,
                           "Transfer manifest does not match what was written");
  auto app_state = entry_is(reader, kAppStateEntry, kEntryLimit, written.app_state_text,
                            "Transfer app state does not match what was written");
  VELMAR_TRY(std::string archive_revision, revision.next());
  VELMAR_TRY_VOID(metadata.next());
  VELMAR_TRY(std::set<std::string> required, written.required());
  if (names != required) return fail(invalid("Transfer archive contains missing or unexpected entries"));
  // Both comparisons ran earlier, but their errors are held back until the entry names are known
  // to match.
  VELMAR_TRY_VOID(manifest);
  VELMAR_TRY_VOID(app_state);
  for (std::size_t i = 0; i < documents.size(); ++i) VELMAR_TRY_VOID(document_checks.next());
  // Every part is done with them.
  if (written.let_go)
    written.let_go(std::make_shared<std::tuple<backup::ZipReader, std::set<std::string>, std::set<std::string>>>(
        std::move(*opened), std::move(names), std::move(required)));
  return archive_revision;
}

}  // namespace velmar::transfer
