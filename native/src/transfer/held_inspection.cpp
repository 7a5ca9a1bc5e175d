#include "transfer/held_inspection.hpp"

#include "fs/revision.hpp"
#include "transfer/manifest_checks.hpp"

namespace velmar::transfer {

void HeldInspection::hold(InspectedTransferArchive archive) {
  std::optional<InspectedTransferArchive> previous;
  {
    std::lock_guard lock(mutex_);
    if (held_) previous.emplace(std::move(*held_));
    held_.reset();
    held_.emplace(std::move(archive));
  }
  // `previous` removes its snapshot here, outside the lock.
}

void HeldInspection::release() { (void)take(); }

std::optional<InspectedTransferArchive> HeldInspection::take() {
  std::optional<InspectedTransferArchive> out;
  std::lock_guard lock(mutex_);
  if (held_) out.emplace(std::move(*held_));
  held_.reset();
  return out;
}

Result<InspectedTransferArchive, NativeError> HeldInspection::take_or_inspect(const EntryAt& archive) {
  std::optional<InspectedTransferArchive> held = take();
  if (held && is_transfer_archive(archive.shown)) {
    // Hashing the file costs a small part of inflating and hashing each
    // entry; equal digests mean the snapshot holds the file's bytes.
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(archive.dir, archive.name, archive.shown));
    VELMAR_TRY(std::string revision, revision_for_open_file(std::move(file), archive.shown));
    if (revision == held->inspection.archive_revision) return std::move(*held);
  }
  held.reset();
  return open_inspected_transfer_archive(archive, true);
}

}  // namespace velmar::transfer
