#include "fs/revision.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "fs/written_texts.hpp"
#include "support/large_buffer.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHashChunk = 262144;

// One read buffer per thread: a fresh zeroed 256 KiB for every file cost a
// mapping and its page faults each, more than hashing a small note. It is
// left unfilled, so a thread that hashes only notes touches a page or two
// of it, not all 64.
std::span<char> hash_buffer() {
  thread_local const std::unique_ptr<char[]> buffer(new char[kHashChunk]);
  return {buffer.get(), kHashChunk};
}

// The digest is fetched once: each implicit fetch behind EVP_sha256() looks
// the algorithm up again, which costs more than hashing a short text.
const EVP_MD* sha256_md() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

std::string final_hex(EVP_MD_CTX* ctx) {
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest.data(), &len);
  return digest_to_hex(digest);
}

// Reads into buf; returns bytes read, or -errno.
ssize_t read_some(int fd, char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r < 0 ? -errno : r;
  }
}

// `st` receives the descriptor's metadata. `shown` becomes a path only for
// a message: searches open every file they read with a plain text.
template <class Shown>
Result<UniqueFd, NativeError> checked_open(int fd, const Shown& shown, struct stat& st) {
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return fail(NativeError::not_found(display_path(fs::path(shown))));
    return fail(NativeError::io_errno("Open file", fs::path(shown), err));
  }
  UniqueFd file(fd);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    return fail(NativeError::io_errno("Inspect open file", fs::path(shown), err));
  }
  // Checked on the descriptor we read from, so a swap of the name in
  // between cannot slip another kind of entry in.
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("Path is not a regular file"));
  return file;
}

// A kept copy's buffer goes back to its thread when the copy is dropped, and
// the thread's next read fills it again: a fresh buffer of a MiB comes from
// the kernel page by page each time, and those page faults cost more than
// reading the file.
constexpr std::size_t kSpareBytes = 4u << 20;
std::string& spare_buffer() {
  thread_local std::string spare;
  return spare;
}

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

void write_hex(const std::array<unsigned char, 32>& digest, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 32; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
}

// One short text on a context reused by the thread: a listing hashes a
// token for every entry.
std::array<unsigned char, 32> short_digest(std::string_view bytes) {
  thread_local std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex2(ctx.get(), sha256_md(), nullptr);
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &len);
  return digest;
}
}  // namespace

std::string digest_to_hex(const std::array<unsigned char, 32>& digest) {
  std::string out(64, '0');
  write_hex(digest, out.data());
  return out;
}

std::string revision_for_bytes(std::string_view bytes) { return digest_to_hex(short_digest(bytes)); }

RevisionHasher::RevisionHasher() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  EVP_DigestInit_ex2(ctx_.get(), sha256_md(), nullptr);
}

void RevisionHasher::update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string RevisionHasher::finish() { return final_hex(ctx_.get()); }

Result<UniqueFd, NativeError> open_regular_file_nofollow(const fs::path& path) {
  struct stat st{};
  return checked_open(::open(path.c_str(), kOpenFlags), path, st);
}

Result<UniqueFd, NativeError> open_regular_file_nofollow_at(int dir, const std::string& name, const fs::path& shown) {
  struct stat st{};
  return checked_open(::openat(dir, name.c_str(), kOpenFlags), shown, st);
}

Result<UniqueFd, NativeError> open_regular_file_nofollow_at(int dir, const std::string& name, std::string_view shown,
                                                            struct stat& st) {
  return checked_open(::openat(dir, name.c_str(), kOpenFlags), shown, st);
}

Result<std::string, NativeError> revision_for_open_file(UniqueFd file, const fs::path& path) {
  if (::lseek(file.get(), 0, SEEK_SET) < 0) return fail(NativeError::io_errno("Rewind file for revision", path, errno));
  RevisionHasher h;
  const std::span<char> buf = hash_buffer();
  for (;;) {
    ssize_t n = read_some(file.get(), buf.data(), buf.size());
    if (n < 0) return fail(NativeError::io_errno("Read file", path, static_cast<int>(-n)));
    if (n == 0) break;
    h.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  return h.finish();
}

Result<std::string, NativeError> revision_for_file(const fs::path& path) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(path));
  return revision_for_open_file(std::move(file), path);
}

Result<std::optional<std::string>, NativeError> file_revision_if_exists(const fs::path& path) {
  return file_revision_if_exists(EntryAt::of(path));
}

Result<std::optional<std::string>, NativeError> file_revision_if_exists(const EntryAt& entry) {
  auto opened = open_regular_file_nofollow_at(entry.dir, entry.name, entry.shown);
  auto r = opened ? revision_for_open_file(std::move(*opened), entry.shown) : Result<std::string, NativeError>(fail(std::move(opened).error()));
  if (r) return std::optional<std::string>(std::move(*r));
  if (r.error().code == NativeError::Code::NotFound) return std::optional<std::string>();
  return fail(std::move(r).error());
}

Json to_json(TextSnapshot&& s) {
  Json j = Json::object();
  // Room for both members first: a member's key cannot be moved, so growing
  // the member list would copy the text.
  j.get_ref<Json::object_t&>().reserve(2);
  j["text"] = std::move(s.text);
  j["revision"] = std::move(s.revision);
  return j;
}

Result<TextSnapshot, NativeError> read_text_snapshot(const fs::path& path) {
  return read_text_snapshot(EntryAt::of(path));
}

Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry) {
  struct stat st{};
  return read_text_snapshot(entry, st);
}

namespace {

Result<TextSnapshot, NativeError> read_text_held(const EntryAt& entry, struct stat& st, ByteBudget* budget,
                                                 ByteBudget::Share* share) {
  const fs::path& path = entry.shown;
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(entry.dir, entry.name, path.native(), st));
  if (static_cast<std::uint64_t>(st.st_size) > kTextFileLimit) return fail(NativeError::limit_reached(kTextLimitText));
  // Taken by the size the descriptor reports, before the room is made.
  if (budget) *share = budget->take(static_cast<std::uint64_t>(st.st_size) + 1);
  // One byte past the limit tells a file that grew since the fstat.
  std::string bytes;
  resize_large(bytes, static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  // Each piece is hashed right after it is read, while it is still in cache.
  RevisionHasher hasher;
  for (;;) {
    if (got == bytes.size()) {
      if (got > kTextFileLimit) break;
      const std::size_t grown = std::min(kTextFileLimit + 1, std::max<std::size_t>(got * 2, 4096));
      // The file holds more than its size said: the share grows with the room.
      if (share) share->grow(grown - bytes.size());
      resize_large(bytes, grown);
    }
    ssize_t n = read_some(file.get(), bytes.data() + got, std::min(bytes.size() - got, kHashChunk));
    if (n < 0) return fail(NativeError::io_errno("Read text file", path, static_cast<int>(-n)));
    if (n == 0) break;
    hasher.update(std::string_view(bytes.data() + got, static_cast<std::size_t>(n)));
    got += static_cast<std::size_t>(n);
  }
  if (got > kTextFileLimit) return fail(NativeError::limit_reached(kTextLimitText));
  bytes.resize(got);
  if (!is_valid_utf8(bytes)) return fail(NativeError::invalid("Text file is not valid UTF-8"));
  return TextSnapshot{std::move(bytes), hasher.finish()};
}

}  // namespace

Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry, struct stat& st) {
  return read_text_held(entry, st, nullptr, nullptr);
}

Result<TextSnapshot, NativeError> read_text_snapshot(const EntryAt& entry, struct stat& st, ByteBudget& budget,
                                                     ByteBudget::Share& share) {
  return read_text_held(entry, st, &budget, &share);
}

// The text is put together by hand: formatting it costs more than hashing
// it, and a listing makes one for every entry.
EntryTokenText entry_token_text_for_metadata(const struct stat& st) {
  const std::string_view kind = S_ISREG(st.st_mode)   ? "file"
                                : S_ISDIR(st.st_mode) ? "directory"
                                : S_ISLNK(st.st_mode) ? "symlink"
                                                      : "other";
  std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  std::uint64_t modified = 0;
  if (st.st_mtim.tv_sec >= 0)
    modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  char text[128];
  char* at = std::copy(kind.begin(), kind.end(), text);
  for (std::uint64_t field : {size, modified, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) {
    *at++ = ':';
    at = std::to_chars(at, text + sizeof text, field).ptr;
  }
  EntryTokenText out;
  write_hex(short_digest(std::string_view(text, static_cast<std::size_t>(at - text))), out.data());
  return out;
}

std::string entry_token_for_metadata(const struct stat& st) {
  const EntryTokenText text = entry_token_text_for_metadata(st);
  return std::string(text.data(), text.size());
}

Result<std::string, NativeError> entry_token(const fs::path& path) { return entry_token(EntryAt::of(path)); }

Result<std::string, NativeError> entry_token(const EntryAt& entry) {
  struct stat st{};
  if (::fstatat(entry.dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect entry", entry.shown, errno));
  return entry_token_for_metadata(st);
}

Result<WritePrecondition, std::string> parse_write_precondition(const Json& value) {
  if (!value.is_object()) return fail(std::string("expected an object with a `kind`"));
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return fail(std::string("missing field `kind`"));
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "absent") return WritePrecondition::absent();
  if (k == "match") {
    auto rev = value.find("revision");
    if (rev == value.end() || !rev->is_string()) return fail(std::string("missing field `revision`"));
    return WritePrecondition::match(rev->get<std::string>());
  }
  return fail("unknown variant `" + k + "`, expected `absent` or `match`");
}

Result<std::optional<std::string>, NativeError> verify_precondition(const fs::path& path,
                                                                    const std::optional<WritePrecondition>& pre) {
  return verify_precondition(EntryAt::of(path), pre);
}

Result<std::optional<std::string>, NativeError> verify_precondition(const EntryAt& entry,
                                                                    const std::optional<WritePrecondition>& pre) {
  VELMAR_TRY(FileContents current, check_precondition(entry, pre));
  return current.revision();
}

Result<FileContents, NativeError> check_precondition(const EntryAt& entry, const std::optional<WritePrecondition>& pre) {
  VELMAR_TRY(FileContents current, FileContents::read_if_exists(entry));
  if (!pre) return current;
  if (pre->kind == WritePrecondition::Kind::Absent) {
    if (!current.exists()) return current;
    return fail(NativeError::revision_conflict(display_path(entry.shown), current.revision()));
  }
  auto revision = current.revision();
  if (revision && *revision == pre->revision) return current;
  return fail(NativeError::revision_conflict(display_path(entry.shown), std::move(revision)));
}

Result<FileContents, NativeError> FileContents::read_if_exists(const EntryAt& entry) {
  struct stat st{};
  auto opened = checked_open(::openat(entry.dir, entry.name.c_str(), kOpenFlags), entry.shown, st);
  if (!opened) {
    if (opened.error().code == NativeError::Code::NotFound) return FileContents{};
    return fail(std::move(opened).error());
  }
  const int fd = opened->get();
  // Read in place, one byte past the size to see the end; past the limit
  // only the revision is kept. The spare keeps its old length, so only
  // growth is zeroed: what the read fills needs no clearing first.
  std::string kept = std::exchange(spare_buffer(), std::string());
  resize_large(kept, std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kTextFileLimit) + 1);
  std::size_t got = 0;
  std::optional<RevisionHasher> hashed;
  for (;;) {
    if (got == kept.size()) {
      if (got > kTextFileLimit) {
        if (!hashed) hashed.emplace();
        hashed->update(std::string_view(kept.data(), got));
        got = 0;
      } else {
        resize_large(kept, std::min(kTextFileLimit + 1, got * 2));
      }
    }
    ssize_t n = read_some(fd, kept.data() + got, kept.size() - got);
    if (n < 0) return fail(NativeError::io_errno("Read file", entry.shown, static_cast<int>(-n)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (hashed) hashed->update(std::string_view(kept.data(), got));
  kept.resize(got);
  FileContents contents;
  contents.exists_ = true;
  if (hashed) {
    contents.revision_ = hashed->finish();
  } else {
    if (auto known = written_text_revision(st, kept)) contents.revision_ = std::move(*known);
    contents.bytes_ = std::move(kept);
  }
  return contents;
}

std::string take_spare_read_buffer() { return std::exchange(spare_buffer(), std::string()); }

void give_spare_read_buffer(std::string buffer) {
  if (buffer.capacity() > spare_buffer().capacity()) spare_buffer() = std::move(buffer);
}

FileContents::~FileContents() {
  std::string& spare = spare_buffer();
  if (bytes_ && bytes_->capacity() <= kSpareBytes && bytes_->capacity() > spare.capacity()) spare = std::move(*bytes_);
}

std::optional<std::string> FileContents::revision() const {
  if (!exists_) return std::nullopt;
  return bytes_ && revision_.empty() ? revision_for_bytes(*bytes_) : revision_;
}

Result<bool, NativeError> FileContents::unchanged_at(const EntryAt& entry) const {
  auto opened = open_regular_file_nofollow_at(entry.dir, entry.name, entry.shown);
  if (!opened) {
    if (opened.error().code == NativeError::Code::NotFound) return !exists_;
    return fail(std::move(opened).error());
  }
  if (!exists_) return false;
  if (!bytes_) {
    VELMAR_TRY(std::string now, revision_for_open_file(std::move(*opened), entry.shown));
    return now == revision_;
  }
  std::string_view left = *bytes_;
  const std::span<char> buf = hash_buffer();
  for (;;) {
    ssize_t n = read_some(opened->get(), buf.data(), buf.size());
    if (n < 0) return fail(NativeError::io_errno("Read file", entry.shown, static_cast<int>(-n)));
    if (n == 0) return left.empty();
    std::string_view piece(buf.data(), static_cast<std::size_t>(n));
    if (!left.starts_with(piece)) return false;
    left.remove_prefix(piece.size());
  }
}

}  // namespace velmar
