#include "fs/written_texts.hpp"

#include <array>
#include <cstdint>
#include <mutex>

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
  // A slot's buffer is refilled in place: a fresh one of a MiB would cost
  // its page faults on every save.
  std::array<WrittenText, kSlots> slots;
};

Kept& kept() {
  static Kept k;
  return k;
}

bool names(const WrittenText& slot, const struct stat& st) {
  return slot.used != 0 && slot.device == st.st_dev && slot.inode == st.st_ino;
}

}  // namespace

void remember_written_text(const struct stat& st, std::string_view bytes, const std::string& revision) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  WrittenText* target = &k.slots[0];
  for (WrittenText& slot : k.slots) {
    if (names(slot, st)) {
      target = &slot;
      break;
    }
    if (slot.used < target->used) target = &slot;
  }
  if (bytes.size() > kLargestKept) {
    // Whatever the slot held for this file is no longer what it holds.
    if (names(*target, st)) target->used = 0;
    return;
  }
  target->device = st.st_dev;
  target->inode = st.st_ino;
  target->used = ++k.clock;
  target->bytes.assign(bytes);
  target->revision = revision;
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
