#include "locked/locked_file_ops.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

#include "fs/path_extension.hpp"
#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/write_kit.hpp"
#include "age/age_file.hpp"
#include "locked/locked_codec.hpp"
#include "locked/locked_messages.hpp"
#include "support/utf8.hpp"

namespace velmar::locked {

namespace {

namespace msg = messages;

NativeError not_verified(const char* message) { return NativeError::invalid(message); }

Result<Ok, NativeError> require_same_folder(const GrantedPath& a, const GrantedPath& b, const char* message) {
  if (!same_path(parent_of(a.path), parent_of(b.path))) return fail(NativeError::invalid(message));
  return Ok{};
}

// Both paths' locks, always in the order of their paths, so that a lock and
// a remove-lock conversion of the same pair can never wait on each other.
struct PairLock {
  std::optional<PathLock> first;
  std::optional<PathLock> second;
};
Result<PairLock, NativeError> lock_pair(const GrantedPath& a, const GrantedPath& b) {
  const bool a_first = a.path.native() < b.path.native();
  const GrantedPath& lo = a_first ? a : b;
  const GrantedPath& hi = a_first ? b : a;
  PairLock locks;
  VELMAR_TRY(PathLock l1, lock_path(lo.path, msg::kFileLockPoisoned));
  locks.first.emplace(std::move(l1));
  VELMAR_TRY(PathLock l2, lock_path(hi.path, msg::kFileLockPoisoned));
  locks.second.emplace(std::move(l2));
  return locks;
}

const PathLock* lock_of(const PairLock& locks, const GrantedPath& a, const GrantedPath& b, const GrantedPath& which) {
  const bool a_first = a.path.native() < b.path.native();
  const bool which_is_a = &which == &a;
  return (which_is_a == a_first) ? &*locks.first : &*locks.second;
}

// Whether `entry` now holds exactly `expected`, read back from the disk in
// small pieces (nothing else is needed of it).
bool holds_exactly(const GrantedPath& entry, std::string_view expected) {
  auto file = open_regular_file_nofollow_at(entry.dir.get(), entry.name, entry.path);
  if (!file) return false;
  std::vector<char> buffer(256 * 1024);
  std::size_t compared = 0;
  for (;;) {
    const ssize_t n = ::read(file->get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return compared == expected.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > expected.size() - compared || std::memcmp(buffer.data(), expected.data() + compared, got) != 0)
      return false;
    compared += got;
  }
}

// Removes `source` only if it still holds `original`, the bytes read under
// `revision`. Comparing the bytes proves the same as hashing them again, at a
// fraction of the cost; the hash is taken only to report a change.
Result<Ok, NativeError> remove_if_unchanged(const GrantedPath& source, std::string_view original,
                                            std::string_view revision) {
  if (!holds_exactly(source, original)) {
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(source.dir.get(), source.name, source.path));
    VELMAR_TRY(std::string current, revision_for_open_file(std::move(file), source.path));
    if (current != revision)
      return fail(NativeError::revision_conflict(display_path(source.path), std::move(current)));
  }
  if (::unlinkat(source.dir.get(), source.name.c_str(), 0) != 0)
    return fail(NativeError::io_errno("Remove original", source.path, errno));
  sync_directory_fd_after_commit(source.dir.get(), source.parent_path(), "Remove original");
  return Ok{};
}

Result<TextSnapshot, NativeError> snapshot_at_revision(const GrantedPath& source, std::string_view expected) {
  VELMAR_TRY(TextSnapshot snapshot, read_text_snapshot(source.at()));
  if (snapshot.revision != expected)
    return fail(NativeError::revision_conflict(display_path(source.path), snapshot.revision));
  return snapshot;
}

void discard_copy(const GrantedPath& copy) { (void)::unlinkat(copy.dir.get(), copy.name.c_str(), 0); }

// Runs `check` on a thread of its own, or here when no thread can be had.
// The future waits for it when dropped.
std::future<bool> check_aside(std::function<bool()> check) {
  try {
    return std::async(std::launch::async, check);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(check));
  }
}

}  // namespace

Json to_json(const LockConversion& c) { return Json{{"path", c.path}, {"receipt", to_json(c.receipt)}}; }

Result<TextSnapshot, NativeError> read_locked(LockedFilesCore& core, const GrantedPath& path) {
  if (!is_locked_path(path.path)) return fail(NativeError::invalid(msg::kNotLockedFile));
  VELMAR_TRY(age::X25519Identity identity, core.identity_for_decrypt());
  VELMAR_TRY(PathLock lock, lock_path(path.path, msg::kReadLockPoisoned));
  VELMAR_TRY(TextSnapshot stored, read_text_snapshot(path.at()));
  VELMAR_TRY(age::WipedBytes plain, decrypt(identity, stored.text));
  if (!is_valid_utf8(plain.view())) return fail(NativeError::invalid(msg::kNotUtf8));
  return TextSnapshot{std::string(plain.view()), std::move(stored.revision)};
}

Result<WriteReceipt, NativeError> write_locked(LockedFilesCore& core, const GrantedPath& path,
                                               std::string_view contents, const WritePrecondition& precondition,
                                               OtherRecipients others) {
  if (!is_locked_path(path.path)) return fail(NativeError::invalid(msg::kNotLockedFile));
  // An edit to a file that exists is saved even after the session locked by
  // itself (idle, the screen, another window), or the text typed before the
  // lock would be lost; a new locked file still needs the session.
  const bool edit = precondition.kind == WritePrecondition::Kind::Match;
  VELMAR_TRY(age::X25519Identity identity, edit ? core.identity_for_save() : core.identity_for_decrypt());
  // Encrypted before the path lock is taken: the lock covers only the write.
  VELMAR_TRY(std::string armoured, encrypt(identity, contents));
  if (!edit || others == OtherRecipients::Drop)
    return write_text_entry(path, armoured, precondition, TextKind::Armoured);
  // The file judged is the one the write replaces: both happen under one
  // hold of its lock. A file that is gone or changed is left to the write's
  // own precondition check, which refuses it.
  VELMAR_TRY(PathLock lock, lock_path(path.path, "File write lock is poisoned"));
  if (auto stored = read_text_snapshot(path.at());
      stored && stored->revision == precondition.revision && age::age_stanza_count(stored->text) > 1)
    return fail(NativeError::invalid(msg::kOtherRecipients));
  return write_text_entry(path, armoured, precondition, TextKind::Armoured, &lock);
}

Result<LockConversion, NativeError> lock_markdown(LockedFilesCore& core, const GrantedPath& source,
                                                  std::string_view expected_revision, const GrantedPath& destination) {
  if (!is_markdown_path(source.path)) return fail(NativeError::invalid(msg::kOnlyMarkdown));
  if (!is_locked_path(destination.path)) return fail(NativeError::invalid(msg::kNotLockedFile));
  VELMAR_TRY_VOID(require_same_folder(source, destination, msg::kLockSameFolder));
  VELMAR_TRY(age::X25519Identity identity, core.identity_for_encrypt());
  VELMAR_TRY(PairLock locks, lock_pair(source, destination));
  VELMAR_TRY(TextSnapshot original, snapshot_at_revision(source, expected_revision));
  VELMAR_TRY(std::string armoured, encrypt(identity, original.text));
  // The text must open to the original: checked while the write waits for
  // the disk. (Leaving early waits for the check, which reads these locals.)
  std::future<bool> opens = check_aside([&] { return decrypts_to(identity, armoured, original.text); });
  VELMAR_TRY(WriteReceipt receipt,
             write_text_entry(destination, armoured, WritePrecondition::absent(), TextKind::Armoured,
                              lock_of(locks, source, destination, destination)));
  // The file must hold what was written, and that must open to the original.
  if (!holds_exactly(destination, armoured) || !opens.get()) {
    discard_copy(destination);
    return fail(not_verified(msg::kNotVerified));
  }
  VELMAR_TRY_VOID(remove_if_unchanged(source, original.text, expected_revision));
  return LockConversion{display_path(destination.path), std::move(receipt)};
}

Result<LockConversion, NativeError> unlock_to_markdown(LockedFilesCore& core, const GrantedPath& source,
                                                       std::string_view expected_revision,
                                                       const GrantedPath& destination) {
  if (!is_locked_path(source.path)) return fail(NativeError::invalid(msg::kNotLockedFile));
  if (!is_markdown_path(destination.path)) return fail(NativeError::invalid(msg::kUnlockedMustBeMarkdown));
  VELMAR_TRY_VOID(require_same_folder(source, destination, msg::kUnlockSameFolder));
  VELMAR_TRY(age::X25519Identity identity, core.identity_for_decrypt());
  VELMAR_TRY(PairLock locks, lock_pair(source, destination));
  VELMAR_TRY(TextSnapshot stored, snapshot_at_revision(source, expected_revision));
  VELMAR_TRY(age::WipedBytes plain, decrypt(identity, stored.text));
  if (!is_valid_utf8(plain.view())) return fail(NativeError::invalid(msg::kNotUtf8));
  VELMAR_TRY(WriteReceipt receipt,
             write_text_entry(destination, plain.view(), WritePrecondition::absent(), TextKind::Plain,
                              lock_of(locks, source, destination, destination)));
  // The locked original is the only other copy of the text: it goes only
  // once the Markdown copy is known to hold every byte.
  if (!holds_exactly(destination, plain.view())) {
    discard_copy(destination);
    return fail(not_verified(msg::kUnlockNotVerified));
  }
  VELMAR_TRY_VOID(remove_if_unchanged(source, stored.text, expected_revision));
  return LockConversion{display_path(destination.path), std::move(receipt)};
}

}  // namespace velmar::locked
