#include "fs/written_texts.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace velmar {

namespace {

// A few documents saved in turn each find their last text; a longer text
// than this is hashed as before, so the copies stay small.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kLargestKept = 4u << 20;

struct WrittenText {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t used = 0;  // when last remembered or found; 0: empty
  std::string bytes;
  std::string revision;
};

struct Kept {
  std::mutex mutex;
  std::uint64_t clock = 0;
  std::array<WrittenText, kSlots> slots;

  WrittenText& least_used() {
    WrittenText* least = &slots[0];
    for (WrittenText& slot : slots)
      if (slot.used < least->used) least = &slot;
    return *least;
  }
};

Kept& kept() {
  static Kept k;
  return k;
}

bool names(const WrittenText& slot, const struct stat& st) {
  return slot.used != 0 && slot.device == st.st_dev && slot.inode == st.st_ino;
}

}  // namespace

std::optional<std::string> copy_to_remember(std::string_view bytes) {
  if (bytes.size() > kLargestKept) return std::nullopt;
  // The least used slot's buffer is refilled: a fresh one of a MiB would
  // cost its page faults on every save. That slot is forgotten meanwhile.
  std::string buffer;
  {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    WrittenText& least = k.least_used();
    least.used = 0;
    buffer = std::move(least.bytes);
  }
  buffer.assign(bytes);
  return buffer;
}

void remember_written_text(const struct stat& st, std::string bytes, std::string revision) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  // One slot per file: its older texts would push out other documents'.
  for (WrittenText& older : k.slots)
    if (names(older, st)) older.used = 0;
  WrittenText& slot = k.least_used();
  slot.device = st.st_dev;
  slot.inode = st.st_ino;
  slot.used = ++k.clock;
  slot.bytes = std::move(bytes);
  slot.revision = std::move(revision);
}

std::optional<std::string> written_text_revision(const struct stat& st, std::string_view bytes) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  for (WrittenText& slot : k.slots) {
    if (!names(slot, st) || slot.bytes != bytes) continue;
    slot.used = ++k.clock;
    return slot.revision;
  }
  return std::nullopt;
}

}  // namespace velmar
