#pragma once
// Fingerprints that keep the page from writing blindly: the revision of a
// file's bytes and the entry token of an entry on disk; the no-follow open
// and the bounded text read that go with them.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fs/entry_at.hpp"
#include "support/byte_budget.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace velmar {

inline constexpr std::size_t kTextFileLimit = 67108864;
inline constexpr const char* kTextLimitText = "text files are limited to 67108864 bytes";

std::string digest_to_hex(const std::array<unsigned char, 32>& digest);
std::string revision_for_bytes(std::string_view bytes);

// The revision of bytes given in pieces, so that a writer can hash each
// piece while it is still in cache.
class RevisionHasher {
 public:
  RevisionHasher();
  void update(std::string_view bytes);
  std::string finish();

 private:
  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> ctx_;
};

// Read-only, no-follow, non-blocking, close-on-exec; regular files only.
Result<UniqueFd, NativeError> open_regular_file_nofollow(const std::filesystem::path& path);
// The same, relative to an open directory (`name` is one component).
Result<UniqueFd, NativeError> open_regular_file_nofollow_at(int dir, const std::string& name,
                                                            const std::filesystem::path& shown_path);
// The same with the descriptor's metadata, for a caller that needs it
// anyway; `shown` is for messages.
Result<UniqueFd, NativeError> open_regular_file_nofollow_at(int dir, const std::string& name, std::string_view shown,
                                                            struct stat& st);

Result<std::string, NativeError> revision_for_open_file(UniqueFd file, const std::filesystem::path& path);
Result<std::string, NativeError> revision_for_file(const std::filesystem::path& path);
// "No file" (nullopt) when nothing is there.
Result<std::optional<std::string>, NativeError> file_revision_if_exists(const std::filesystem::path& path);
Result<std::optional<std::string>, NativeError> file_revision_if_exists(const EntryAt& entry);

struct TextSnapshot {
  std::string text;
  std::string revision;
};
// Moves the text: a snapshot may hold 64 MiB.
Json to_json(TextSnapshot&& snapshot);
Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry);
// The same with the status of the file read, taken from it once open.
Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry, struct stat& st);
// The same, holding a share of `budget` as large as the file, taken once it
// is open and before its bytes are read, in `share` for as long as the
// caller keeps it (a failed read leaves it there too).
Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry, struct stat& st, ByteBudget& budget,
                                                     ByteBudget::Share& share);
Result<TextSnapshot, NativeError> read_text_snapshot(const std::filesystem::path& path);

// SHA-256 of "kind:size:modified:device:inode". Directories count with
// size 0: an ext4 directory never shrinks, so a size would make a restored
// folder's token unreachable.
std::string entry_token_for_metadata(const struct stat& st);
// The same text held in place, for a listing that keeps one per entry.
using EntryTokenText = std::array<char, 64>;
EntryTokenText entry_token_text_for_metadata(const struct stat& st);
// Of the entry itself (a final link is not followed).
Result<std::string, NativeError> entry_token(const std::filesystem::path& path);
Result<std::string, NativeError> entry_token(const EntryAt& entry);

struct WritePrecondition {
  enum class Kind { Absent, Match } kind = Kind::Absent;
  std::string revision;  // Match only

  static WritePrecondition absent() { return {}; }
  static WritePrecondition match(std::string r) { return {Kind::Match, std::move(r)}; }
};
// Reads {"kind":"absent"} or {"kind":"match","revision":text}; the inner
// message on failure.
Result<WritePrecondition, std::string> parse_write_precondition(const Json& value);

// What a file held when looked at, to tell later whether it changed: its
// bytes while they fit the text limit (comparing them costs less than
// hashing them again), else only their revision.
// The calling thread's kept read buffer (see FileContents), handed to a
// thread that reads for it; the contents' end gives it back to the thread
// that drops them.
std::string take_spare_read_buffer();
void give_spare_read_buffer(std::string buffer);

class FileContents {
 public:
  FileContents() = default;
  FileContents(FileContents&&) = default;
  FileContents& operator=(FileContents&&) = default;
  // Hands the kept bytes' buffer back to the thread for its next read.
  ~FileContents();

  // No file (not exists()) when nothing is there.
  static Result<FileContents, NativeError> read_if_exists(const EntryAt& entry);
  bool exists() const { return exists_; }
  // Hashed on request; none when there is no file.
  std::optional<std::string> revision() const;
  // Whether `entry` holds the same now, read piece by piece against what was
  // kept, so that no second copy is made.
  Result<bool, NativeError> unchanged_at(const EntryAt& entry) const;

 private:
  bool exists_ = false;
  std::optional<std::string> bytes_;  // within the limit
  std::string revision_;              // beyond it, or known without hashing
};

// What the file holds once the precondition holds.
Result<FileContents, NativeError> check_precondition(const EntryAt& entry,
                                                     const std::optional<WritePrecondition>& precondition);
// The current revision (or no file) once the precondition holds.
Result<std::optional<std::string>, NativeError> verify_precondition(const std::filesystem::path& path,
                                                                    const std::optional<WritePrecondition>& precondition);
Result<std::optional<std::string>, NativeError> verify_precondition(const EntryAt& entry,
                                                                    const std::optional<WritePrecondition>& precondition);

}  // namespace velmar
