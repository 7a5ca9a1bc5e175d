#pragma once
// The revisions of files a listing has just read whole, kept for the task
// that reads the same files next: Organize lists the library's notes for the
// page and then copies and proves the whole library, and need not read every
// note twice. Each revision is kept under the file's identity with its
// status, and only when the file's change time had settled before it was
// read (fs/revision_cache.hpp): any later change of the file's bytes moves
// its status, and from then on the kept revision is not given for it.
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fs/revision_cache.hpp"
#include "support/state_registry.hpp"

namespace velmar {

class KeptReads {
 public:
  // Past this many files nothing more is kept; the rest are read again.
  static constexpr std::size_t kLimit = 65536;

  // `revision` is of the bytes read from the open file whose status is `st`;
  // `now` was read before `st` was taken.
  void keep(const struct stat& st, const struct timespec& now, std::string_view revision);
  // The revision kept for the file with exactly this status.
  std::optional<std::string> find(const struct stat& st) const;
  std::size_t size() const { return kept_.size(); }
  // Takes over what `other` kept, within the limit.
  void merge(KeptReads&& other);

 private:
  struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const noexcept {
      return std::hash<ino_t>()(id.inode) ^ (std::hash<dev_t>()(id.device) << 1);
    }
  };
  struct Kept {
    FileStatus status;
    std::array<char, 64> revision;
  };
  std::unordered_map<Identity, Kept, IdentityHash> kept_;
};

// The last listing's reads in this process: each listing that reads its
// files replaces them whole, and the task that follows takes them.
class LastReads {
 public:
  void put(KeptReads reads);
  KeptReads take();

 private:
  std::mutex mutex_;
  KeptReads reads_;
};

// The process's one LastReads, registered on first use.
std::shared_ptr<LastReads> last_reads(StateRegistry& states);

}  // namespace velmar
