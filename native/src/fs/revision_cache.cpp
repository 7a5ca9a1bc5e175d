#include "fs/revision_cache.hpp"

#include "fs/kept_reads.hpp"

namespace velmar {

namespace {

constexpr long kSecond = 1'000'000'000;

bool same_time(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

FileStatus FileStatus::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileStatus::operator==(const FileStatus& o) const {
  return device == o.device && inode == o.inode && mode == o.mode && links == o.links && uid == o.uid && gid == o.gid &&
         size == o.size && same_time(modified, o.modified) && same_time(changed, o.changed);
}

struct timespec change_clock_now() {
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool change_time_settled(const struct timespec& changed, const struct timespec& now) {
  // A time step is a power of ten: a change time off every 10 ms step comes
  // from a step of at most 1 ms, and 20 ms also covers the clock tick the
  // stamps follow. Any other file system may step by whole seconds (FAT by
  // two), so its times settle only three seconds on.
  const long margin = changed.tv_nsec % 10'000'000 != 0 ? 20'000'000 : 3 * kSecond;
  const long long seen = static_cast<long long>(changed.tv_sec) * kSecond + changed.tv_nsec;
  const long long clock = static_cast<long long>(now.tv_sec) * kSecond + now.tv_nsec;
  return seen + margin < clock;
}

bool change_time_ahead_of_clock(const struct timespec& changed, const struct timespec& now) {
  return changed.tv_sec > now.tv_sec || (changed.tv_sec == now.tv_sec && changed.tv_nsec > now.tv_nsec);
}

std::optional<RevisionCache::Found> RevisionCache::find(const std::string& path, const struct stat& st) const {
  auto it = known_.find(path);
  if (it != known_.end() && (it->second.settled || it->second.written) && it->second.status == FileStatus::of(st))
    return it->second.found;
  if (!reads_) return std::nullopt;
  auto revision = reads_->find(st);
  if (!revision) return std::nullopt;
  return Found{std::move(*revision), std::nullopt, false, std::nullopt};
}

void RevisionCache::remember_read(const std::string& path, const struct stat& st, Found found,
                                  const struct timespec& now) {
  known_[path] = {FileStatus::of(st), std::move(found), change_time_settled(st.st_ctim, now), false};
}

void RevisionCache::remember_written(const std::string& path, const struct stat& st, Found found) {
  known_[path] = {FileStatus::of(st), std::move(found), false, true};
}

}  // namespace velmar
