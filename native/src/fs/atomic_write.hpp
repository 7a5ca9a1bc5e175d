#pragma once
// The durability protocol for publishing files: temporary file beside the
// target, full write, flush, rename into place, directory flush. Every
// writer of the core goes through here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fs/granted_path.hpp"
#include "fs/path_locks.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

struct WriteReceipt {
  std::string revision;
  std::string modified_at;  // decimal milliseconds, empty when unknown
  std::string entry_token;
};
Json to_json(const WriteReceipt& receipt);

inline constexpr std::size_t kMaxTextWrite = 67108864;

// The text writer without the locked-file check (algorithm of the plain
// save): precondition, temporary file, flush, re-check, publish.
Result<WriteReceipt, NativeError> write_text_unchecked(const std::filesystem::path& path, std::string_view contents,
                                                       const std::optional<WritePrecondition>& precondition);
// Refuses .mdlock paths with `locked`.
Result<WriteReceipt, NativeError> atomic_write_text(const std::filesystem::path& path, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition);
// The same for an authorized entry, relative to its opened folder.
Result<WriteReceipt, NativeError> atomic_write_text(const GrantedPath& target, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition);
// Only .mdlock paths, only created, never overwritten.
Result<WriteReceipt, NativeError> write_locked_ciphertext(const std::filesystem::path& path, std::string_view contents);

// What a text write may put where: plain text never into a locked file (it
// would be saved unencrypted), armoured text only into one.
enum class TextKind { Plain, Armoured };
// The refusal of plain text for a locked file, for a save that must give it
// before it reads anything there.
Result<Ok, NativeError> refuse_locked(const std::filesystem::path& path);
// The text writer for an authorized entry. `held` is the entry's path lock
// when the caller holds it already (a conversion takes both of its paths'
// locks up front, in one order); otherwise the writer takes it.
Result<WriteReceipt, NativeError> write_text_entry(const GrantedPath& target, std::string_view contents,
                                                   const std::optional<WritePrecondition>& precondition, TextKind kind,
                                                   const PathLock* held = nullptr);

// Creates `target` holding exactly `text`, mode 0600, only if nothing exists
// there yet (a dangling symbolic link counts as existing). Readers see
// either no file or the whole text; on failure nothing is left behind.
Result<Ok, NativeError> publish_new_text(const std::filesystem::path& target, std::string_view text);

}  // namespace velmar
