#pragma once
// What was found of files and folders already read or written here (the
// revision of a file's bytes, the revision of its extended attributes), each
// kept with the entry's status at the time, so a tree looked at several
// times in one task is read once. A finding is reused only while the entry's
// status is the same and was settled when taken: its change time already lay
// behind the clock by more than the file system's time step, so any later
// change of its bytes, attributes, mode or owner moves it. The revision of
// bytes written here is reused by the capture that follows the copy, and
// settles like any other from there on. The revisions a listing just before
// the task kept (fs/kept_reads.hpp) are given the same way.
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmar {

struct FileStatus {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  off_t size = 0;
  struct timespec modified{}, changed{};
  static FileStatus of(const struct stat& st);
  bool operator==(const FileStatus& other) const;
};

// The coarse wall clock file systems stamp changes with.
struct timespec change_clock_now();

// Whether a change time seen at `now` can no longer be given to a later
// change of the same file.
bool change_time_settled(const struct timespec& changed, const struct timespec& now);

// Whether a change time seen at `now` lies past the coarse clock. Only a
// file system that stamps a file finely once its times were looked at gives
// one, and it gives any later change of that file a later time; one that
// stamps by the clock's tick gives a change in the same tick the same time.
bool change_time_ahead_of_clock(const struct timespec& changed, const struct timespec& now);

class KeptReads;

class RevisionCache {
 public:
  using Clock = std::function<struct timespec()>;
  explicit RevisionCache(Clock clock = change_clock_now) : clock_(std::move(clock)) {}
  // Read before a file's status is taken, for remember_read.
  struct timespec now() const { return clock_(); }
  struct Found {
    std::string revision;  // of a file's bytes
    // Of the extended attributes, with or without the provenance set aside;
    // unknown for bytes written here unless the writer read them back.
    std::optional<std::string> attributes;
    bool provenance_separated = false;
    std::optional<std::string> provenance;
  };
  // What was found of the entry at `path` with this status, when it may be reused.
  std::optional<Found> find(const std::string& path, const struct stat& st) const;
  // Read after `now` was read and the entry's status `st` taken.
  void remember_read(const std::string& path, const struct stat& st, Found found, const struct timespec& now);
  // A file written here, `st` taken after the last change made to it and
  // before its attributes, if found, were read back.
  void remember_written(const std::string& path, const struct stat& st, Found found);
  // What another task read of these files, for those not found here.
  void reuse(std::shared_ptr<const KeptReads> reads) { reads_ = std::move(reads); }

 private:
  struct Known {
    FileStatus status;
    Found found;
    bool settled = false;
    bool written = false;
  };
  Clock clock_;
  std::unordered_map<std::string, Known> known_;
  std::shared_ptr<const KeptReads> reads_;
};

}  // namespace velmar
