/*
 * Keeps file revisions by device and inode, and gives one back only while the file's status still
 * matches. Sets are filled by keep and joined by merge; put then stores one for take, which leaves
 * an empty set behind, so each stored set is handed over at most once.
 */
#include "fs/kept_reads.hpp"

#include <algorithm>

namespace velmar {

void KeptReads::keep(const struct stat& st, const struct timespec& now, std::string_view revision) {
  // A change stamped within the file system's time step of the read could
  // be followed by another that keeps the same status.
  if (!S_ISREG(st.st_mode) || revision.size() != 64 || !change_time_settled(st.st_ctim, now)) return;
  const Identity id{st.st_dev, st.st_ino};
  auto it = kept_.find(id);
  if (it == kept_.end()) {
    // At the limit only new files are turned away; one already held still gets its newer status
    // and revision.
    if (kept_.size() >= kLimit) return;
    it = kept_.emplace(id, Kept{}).first;
  }
  it->second.status = FileStatus::of(st);
  std::copy(revision.begin(), revision.end(), it->second.revision.begin());
}

std::optional<std::string> KeptReads::find(const struct stat& st) const {
  auto it = kept_.find(Identity{st.st_dev, st.st_ino});
  if (it == kept_.end() || !(it->second.status == FileStatus::of(st))) return std::nullopt;
  return std::string(it->second.revision.data(), it->second.revision.size());
}

void KeptReads::merge(KeptReads&& other) {
  if (kept_.empty()) {
    kept_ = std::move(other.kept_);
    return;
  }
  // For a file in both sets the entry from other wins, even at the limit.
  for (auto& [id, kept] : other.kept_)
    if (kept_.size() < kLimit || kept_.contains(id)) kept_[id] = kept;
  other.kept_.clear();
}

void LastReads::put(KeptReads reads) {
  std::lock_guard lock(mutex_);
  reads_ = std::move(reads);
}

KeptReads LastReads::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(reads_, KeptReads{});
}

std::shared_ptr<LastReads> last_reads(StateRegistry& states) {
  if (auto live = states.try_get<LastReads>()) return live;
  return states.manage(std::make_shared<LastReads>());
}

}  // namespace velmar
