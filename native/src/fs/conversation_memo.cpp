#include "fs/conversation_memo.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmar {

namespace {

struct MemoKey {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime, ctime;

  static MemoKey of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
  bool operator==(const MemoKey& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
  std::uint64_t hash() const {
    std::uint64_t h = static_cast<std::uint64_t>(ino);
    for (std::uint64_t v : {static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(size),
                            static_cast<std::uint64_t>(mtime.tv_nsec), static_cast<std::uint64_t>(ctime.tv_nsec)})
      h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
  }
};

// One cache line per answer, kept in the table itself: a listing asks once
// per Markdown file, and a chain of separately allocated nodes cost a cache
// miss per step.
struct alignas(64) Slot {
  MemoKey key;
  bool used = false;
  bool answer = false;
};

constexpr std::size_t kShards = 16;

// An open-addressing table behind its own lock, so that the listing threads
// seldom wait for one another.
class Shard {
 public:
  std::optional<bool> find(const MemoKey& key, std::uint64_t hash) {
    std::lock_guard lock(mutex_);
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[probe(slots_, key, hash)];
    if (!slot.used) return std::nullopt;
    return slot.answer;
  }

  void remember(const MemoKey& key, std::uint64_t hash, bool answer) {
    std::lock_guard lock(mutex_);
    if (used_ >= kMostAnswers) forget();
    else if (slots_.size() < kMostSlots && (used_ + 1) * 4 > slots_.size() * 3) grow();
    Slot& slot = slots_[probe(slots_, key, hash)];
    if (!slot.used) ++used_;
    slot = {key, true, answer};
  }

 private:
  static constexpr std::size_t kFirstSlots = 256;
  static constexpr std::size_t kMostSlots = 16384;
  // Twice a listing's entry budget over all shards, so that two whole trees
  // stay remembered; the last size is at most about three quarters full.
  static constexpr std::size_t kMostAnswers = 200000 / kShards;

  // The key's slot, or the empty slot where it would go.
  static std::size_t probe(const std::vector<Slot>& slots, const MemoKey& key, std::uint64_t hash) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots[at].used && !(slots[at].key == key)) at = (at + 1) & mask;
    return at;
  }

  // Past its bound the shard forgets everything at once.
  void forget() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }

  void grow() {
    std::vector<Slot> larger(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    for (const Slot& slot : slots_) {
      if (slot.used) larger[probe(larger, slot.key, slot.key.hash())] = slot;
    }
    slots_ = std::move(larger);
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

Shard& shard_of(std::uint64_t hash) {
  static std::array<Shard, kShards> shards;
  return shards[hash >> 60];
}

}  // namespace

std::optional<bool> remembered_conversation(const struct stat& st) {
  const MemoKey key = MemoKey::of(st);
  const std::uint64_t hash = key.hash();
  return shard_of(hash).find(key, hash);
}

void remember_conversation(const struct stat& st, bool answer) {
  const MemoKey key = MemoKey::of(st);
  const std::uint64_t hash = key.hash();
  shard_of(hash).remember(key, hash, answer);
}

}  // namespace velmar
