#include "layout_relocation/recovery_manifest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "fs/extended_attributes.hpp"
#include "fs/folder_names.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/processor_count.hpp"
#include "support/start_thread.hpp"
#include "support/unique_fd.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// Incremental SHA-256 with the little-endian framing the revisions use.
class Digest {
 public:
  Digest() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void bytes(std::string_view b) { EVP_DigestUpdate(ctx_.get(), b.data(), b.size()); }
  void u64(std::uint64_t v) {
    unsigned char le[8];
    for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(v >> (8 * i));
    EVP_DigestUpdate(ctx_.get(), le, 8);
  }
  void u32(std::uint32_t v) {
    unsigned char le[4];
    for (int i = 0; i < 4; ++i) le[i] = static_cast<unsigned char>(v >> (8 * i));
    EVP_DigestUpdate(ctx_.get(), le, 4);
  }
  void sized(std::string_view b) {
    u64(b.size());
    bytes(b);
  }
  std::string hex() {
    std::array<unsigned char, 32> out{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out.data(), &n);
    return digest_to_hex(out);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// 38 printable characters and a NUL: this revision's own domain.
constexpr std::string_view kProvenanceTag{"velmar-organize-provenance-manifest-v1\0", 39};

struct AttributesRevision {
  std::string revision;
  std::optional<std::string> provenance;  // set aside when provenance is separated
};

// Bound root attributes must match exactly and stay out of the revision, as
// does the provenance attribute when it is separated.
Result<AttributesRevision, NativeError> extended_attributes_revision_partitioning(
    const fs::path& path, const std::vector<BoundAttribute>& bound, bool separate_provenance) {
  if (separate_provenance &&
      std::any_of(bound.begin(), bound.end(), [](const auto& b) { return b.name == kProvenanceAttribute; }))
    return fail(migration_invalid("an extended attribute cannot be both canonical and separately bound"));
  // The calls would stop at the NUL and describe a shorter path.
  if (path.native().find('\0') != std::string::npos)
    return fail(migration_invalid("a filesystem path contains a NUL byte"));
  auto attributes = read_extended_attributes(path);
  if (!attributes) return fail(NativeError::io_errno("Read recovery-copy extended attributes", path, attributes.error()));
  // In name order, so of several faults the first by name is the one
  // named, and a missing binding only after every other.
  AttributesRevision out;
  ExtendedAttributes rest;
  std::vector<bool> found(bound.size(), false);
  for (auto& a : *attributes) {
    if (separate_provenance && a.name == kProvenanceAttribute) {
      if (a.value.size() > kProvenanceLimit)
        return fail(migration_invalid("a recovery-copy provenance attribute is unexpectedly large"));
      out.provenance = std::move(a.value);
      continue;
    }
    auto it = std::find_if(bound.begin(), bound.end(), [&](const auto& b) { return b.name == a.name; });
    if (it == bound.end()) {
      rest.push_back(std::move(a));
      continue;
    }
    if (it->value != a.value)
      return fail(transaction_recovery_error(path, "a canonical root attribute does not match its transaction binding"));
    found[static_cast<std::size_t>(it - bound.begin())] = true;
  }
  if (std::find(found.begin(), found.end(), false) != found.end())
    return fail(transaction_recovery_error(path, "a transaction-bound canonical root attribute is missing"));
  out.revision = extended_attributes_digest(rest);
  return out;
}

// Component-wise: a path that is a prefix of another sorts first, and the
// components compare as bytes, so "a/b" comes before "a.txt".
bool component_less(std::string_view a, std::string_view b) {
  while (true) {
    if (a.empty() || b.empty()) return a.empty() && !b.empty();
    const auto a_end = a.find('/'), b_end = b.find('/');
    const auto a_part = a.substr(0, a_end), b_part = b.substr(0, b_end);
    if (a_part != b_part) return a_part < b_part;
    a = a_end == std::string_view::npos ? std::string_view{} : a.substr(a_end + 1);
    b = b_end == std::string_view::npos ? std::string_view{} : b.substr(b_end + 1);
  }
}

struct ManifestWalk {
  fs::path base;
  const std::vector<BoundAttribute>& bound;
  bool separate_provenance = false;
  dev_t device = 0;
  std::vector<RecoveryManifestEntry> entries;
  std::vector<fs::path> paths;  // of each entry, in walk order
  std::vector<std::optional<std::string>> provenance;  // of each entry, when separated
  const RevisionCache* revisions = nullptr;  // only read while the entries are digested
  struct Seen {
    struct stat st{};
    struct timespec now{};  // read just before `st` was taken
  };
  std::vector<Seen> seen;  // of each entry, with `revisions`

  Result<Ok, NativeError> digest_entry(std::size_t i) {
    RecoveryManifestEntry& e = entries[i];
    std::optional<RevisionCache::Found> known;
    if (revisions) known = revisions->find(paths[i].native(), seen[i].st);
    // The root is the first entry walked, and the only one bound: its
    // attributes are always read.
    if (known && known->attributes && known->provenance_separated == separate_provenance && i != 0) {
      e.attributes_revision = *known->attributes;
      provenance[i] = known->provenance;
    } else {
      VELMAR_TRY(auto attributes, extended_attributes_revision_partitioning(
                                      paths[i], i == 0 ? bound : std::vector<BoundAttribute>{}, separate_provenance));
      e.attributes_revision = std::move(attributes.revision);
      provenance[i] = std::move(attributes.provenance);
    }
    if (e.directory) return Ok{};
    if (known) {
      e.revision = std::move(known->revision);
      return Ok{};
    }
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(paths[i]));
    VELMAR_TRY(e.revision, revision_for_open_file(std::move(file), paths[i]));
    return Ok{};
  }

  // Reading and hashing every entry is most of a capture and each entry is
  // independent, so a few threads share it; the first failure in walk order
  // is the one reported, as if they had been read one by one.
  Result<Ok, NativeError> digest_entries() {
    const std::size_t count = entries.size();
    provenance.resize(count);
    std::vector<std::optional<NativeError>> failures(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;)
        if (auto r = digest_entry(i); !r) failures[i] = std::move(r).error();
    };
    const std::size_t helpers = count < 256 ? 0 : std::min<std::size_t>(3, processor_count());
    JoinedThreads threads;
    // A helper the system refuses leaves the digests to fewer.
    for (std::size_t t = 0; t < helpers; ++t)
      if (!threads.start("snapshot digest helper", std::ref(work))) break;
    work();
    threads.join();
    for (auto& failure : failures)
      if (failure) return fail(std::move(*failure));
    return Ok{};
  }

  // An entry's status as looked at, or why it could not be.
  struct Looked {
    struct stat st{};
    struct timespec now{};
    int err = 0;
  };

  Looked look(int folder, const char* name) const {
    Looked out;
    if (revisions) out.now = revisions->now();
    if (::fstatat(folder, name, &out.st, AT_SYMLINK_NOFOLLOW) != 0) out.err = errno;
    return out;
  }

  // Every entry inside the folder at `path`, each looked at relative to the
  // folder's descriptor (a lookup of one name, not of the whole path), which
  // is closed before the folders inside are walked: a deep tree holds no
  // descriptor per level. Entries are kept in the order a walk by paths
  // meets them, each folder before what it holds.
  Result<Ok, NativeError> visit_inside(const fs::path& path, const std::string& relative) {
    std::vector<std::string> names;
    std::vector<Looked> looked;
    {
      VELMAR_TRY(UniqueFd dir, open_layout_folder(path, "Inspect recovery source"));
      auto listed = folder_names_at(dir.get());
      if (!listed) return fail(NativeError::io_errno("Inspect recovery source", path, listed.error()));
      names = std::move(*listed);
      looked.reserve(names.size());
      for (const auto& name : names) looked.push_back(look(dir.get(), name.c_str()));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const fs::path child = path / names[i];
      const std::string child_relative = relative.empty() ? names[i] : relative + "/" + names[i];
      VELMAR_TRY_VOID(keep(child, child_relative, looked[i]));
      if (S_ISDIR(looked[i].st.st_mode)) VELMAR_TRY_VOID(visit_inside(child, child_relative));
    }
    return Ok{};
  }

  Result<Ok, NativeError> visit(const fs::path& root) {
    Looked looked;
    if (revisions) looked.now = revisions->now();
    if (::lstat(root.c_str(), &looked.st) != 0) return fail(NativeError::io_errno("Inspect recovery source", root, errno));
    if (!S_ISDIR(looked.st.st_mode)) return fail(migration_invalid("the recovery source must be one real directory"));
    device = looked.st.st_dev;
    VELMAR_TRY_VOID(keep(root, "", looked));
    return visit_inside(root, "");
  }

  Result<Ok, NativeError> keep(const fs::path& path, const std::string& relative, const Looked& looked) {
    if (entries.size() >= kRecoveryManifestLimit)
      return fail(NativeError::limit_reached("Project-layout recovery snapshots are limited to " +
                                             std::to_string(kRecoveryManifestLimit) + " entries"));
    // Looked at by its name in its open folder, but what reads it next (and
    // a recovery that proves the copy again) names it by its path: a path
    // too long for that is refused as a look by the path would refuse it.
    const int err = looked.err ? looked.err : path.native().size() >= PATH_MAX ? ENAMETOOLONG : 0;
    if (err) return fail(NativeError::io_errno("Inspect recovery entry", path, err));
    const struct stat& st = looked.st;
    auto refused = [&](const char* why) { return fail(migration_invalid(why + (" (" + display_path(path) + ")"))); };
    if (S_ISLNK(st.st_mode)) return refused("symbolic links are not allowed in the Velmar library");
    if (st.st_dev != device) return refused("mounted or linked filesystems are not allowed inside the Velmar library");
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      return refused("only regular files and directories can be recovered safely");
    if (S_ISREG(st.st_mode) && st.st_nlink != 1) return refused("hard-linked files are not allowed in the Velmar library");
    RecoveryManifestEntry e;
    e.relative_path = relative;
    e.directory = S_ISDIR(st.st_mode);
    e.mode = st.st_mode;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.modified_seconds = st.st_mtim.tv_sec;
    e.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    if (!e.directory) e.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(e));
    paths.push_back(path);
    if (revisions) seen.push_back({st, looked.now});
    return Ok{};
  }
};

fs::path entry_path(const fs::path& folder, const RecoveryManifestEntry& e) {
  return e.relative_path.empty() ? folder : folder / e.relative_path;
}

// Each entry's path, then 0 for no value or 1 and the value with its length.
std::string provenance_revision(const std::vector<std::pair<std::string, std::optional<std::string>>>& sorted) {
  Digest digest;
  digest.bytes(kProvenanceTag);
  for (const auto& [path, value] : sorted) {
    digest.sized(path);
    if (!value) {
      digest.bytes(std::string_view("\0", 1));
      continue;
    }
    digest.bytes(std::string_view("\1", 1));
    digest.sized(*value);
  }
  return digest.hex();
}

Result<Ok, NativeError> compare_after_restore(const fs::path& folder, const std::vector<RecoveryManifestEntry>& expected,
                                              const std::vector<BoundAttribute>& bound, bool separate_provenance,
                                              int flush_fd, const char* mismatch) {
  VELMAR_TRY_VOID(restore_recovery_manifest_metadata(folder, expected));
  VELMAR_TRY(auto actual, capture_recovery_manifest_partitioning_xattr(folder, bound, separate_provenance));
  if (actual.entries != expected) return fail(migration_invalid(mismatch));
  return sync_recovery_tree(folder, flush_fd);
}

}  // namespace

std::size_t entry_depth(const RecoveryManifestEntry& e) {
  return e.relative_path.empty() ? 0 : 1 + std::count(e.relative_path.begin(), e.relative_path.end(), '/');
}

Result<RecoveryManifest, NativeError> capture_recovery_manifest_partitioning_xattr(
    const fs::path& folder, const std::vector<BoundAttribute>& bound, bool separate_provenance,
    RevisionCache* revisions) {
  ManifestWalk walk{folder, bound, separate_provenance};
  walk.revisions = revisions;
  VELMAR_TRY_VOID(walk.visit(folder));
  VELMAR_TRY_VOID(walk.digest_entries());
  if (revisions)
    for (std::size_t i = 1; i < walk.entries.size(); ++i)
      revisions->remember_read(walk.paths[i].native(), walk.seen[i].st,
                               {walk.entries[i].revision, walk.entries[i].attributes_revision, separate_provenance,
                                walk.provenance[i]},
                               walk.seen[i].now);
  std::vector<std::size_t> order(walk.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return component_less(walk.entries[a].relative_path, walk.entries[b].relative_path);
  });
  RecoveryManifest manifest;
  std::vector<std::pair<std::string, std::optional<std::string>>> provenance;
  manifest.entries.reserve(order.size());
  for (std::size_t i : order) {
    if (separate_provenance) provenance.emplace_back(walk.entries[i].relative_path, std::move(walk.provenance[i]));
    manifest.entries.push_back(std::move(walk.entries[i]));
  }
  manifest.provenance_manifest_revision = provenance_revision(provenance);
  return manifest;
}

Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest(const fs::path& folder) {
  VELMAR_TRY(auto manifest, capture_recovery_manifest_partitioning_xattr(folder, {}, false));
  return std::move(manifest.entries);
}

Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest_with_root_provenance_and_xattr(
    const fs::path& folder, const std::optional<std::string>& root_provenance, const std::optional<BoundAttribute>& extra) {
  std::vector<BoundAttribute> bound;
  if (root_provenance) bound.push_back({kProvenanceAttribute, *root_provenance});
  if (extra) bound.push_back(*extra);
  VELMAR_TRY(auto manifest, capture_recovery_manifest_partitioning_xattr(folder, bound, false));
  return std::move(manifest.entries);
}

std::string manifest_revision(const std::vector<RecoveryManifestEntry>& entries) {
  Digest digest;
  for (const auto& e : entries) {
    digest.sized(e.relative_path);
    digest.bytes(e.directory ? std::string_view("\0", 1) : std::string_view("\1", 1));
    digest.u64(e.size);
    digest.bytes(e.revision);
    digest.u32(e.mode);
    digest.u32(e.uid);
    digest.u32(e.gid);
    digest.u64(static_cast<std::uint64_t>(e.modified_seconds));
    digest.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(e.modified_nanoseconds)));
    digest.bytes(e.attributes_revision);
  }
  return digest.hex();
}

Result<Ok, NativeError> restore_recovery_manifest_metadata(const fs::path& folder,
                                                           const std::vector<RecoveryManifestEntry>& entries) {
  constexpr const char* kRestore = "Restore pre-migration metadata";
  // Deepest first: setting a time never changes the folder holding the entry,
  // but a folder's own time must be set after everything inside it.
  std::vector<const RecoveryManifestEntry*> order;
  for (const auto& e : entries) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return entry_depth(*a) > entry_depth(*b); });
  for (const auto* e : order) {
    if (e->modified_seconds < 0 || e->modified_nanoseconds > 999999999)
      return fail(migration_invalid("a pre-migration modification time cannot be restored exactly"));
    // A 64-bit time_t holds every such time, so none overflows here.
    const fs::path path = entry_path(folder, *e);
    auto unchanged = [&](const struct stat& st) {
      return st.st_mtim.tv_sec == e->modified_seconds && st.st_mtim.tv_nsec == e->modified_nanoseconds;
    };
    // Most times are already right (a fresh exact copy has them all), and a
    // look at the link's own status costs a third of opening it.
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && unchanged(st)) continue;
    // No link is followed: an entry swapped for one must not have the time
    // of something outside the tree set. Nor does the open wait: a pipe
    // someone made at the entry's place would hold the rollback, and the
    // root's lock, until a writer came.
    auto fd = open_without_links(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return fail(NativeError::io_errno("Open pre-migration metadata entry", path, fd.error()));
    struct stat st{};
    if (::fstat(fd->get(), &st) != 0) return fail(NativeError::io_errno("Inspect pre-migration metadata", path, errno));
    if (unchanged(st)) continue;
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(e->modified_seconds), static_cast<long>(e->modified_nanoseconds)}};
    if (int err = fs_step(kRestore, [&] { return sys_errno([&] { return ::futimens(fd->get(), times); }); }))
      return fail(NativeError::io_errno(kRestore, path, err));
  }
  return Ok{};
}

Result<Ok, NativeError> sync_recovery_tree(const fs::path& tree, int flush_fd) {
  std::vector<fs::path> pending{tree};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    VELMAR_TRY(auto names, list_layout_folder(folder, "Sync recovery copy"));
    for (const auto& name : names) {
      const fs::path path = folder / name;
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Sync recovery copy", path, errno));
      if (S_ISDIR(st.st_mode)) pending.push_back(path);
      else if (S_ISLNK(st.st_mode)) return fail(migration_invalid("the recovery copy unexpectedly contains a symbolic link"));
      else if (!S_ISREG(st.st_mode)) return fail(migration_invalid("the recovery copy unexpectedly contains a special file"));
    }
  }
  // One flush of the whole file system holding the tree puts every file
  // and folder of it on the device at once: a flush per file costs a
  // journal commit each, forty times the copy itself on a journalling disk.
  // A write-back error that another flush took in first is answered only to
  // descriptors opened before it, so the caller's is one opened before the
  // writes this flush answers for.
  if (int err = fs_step("Sync recovery file", [&] { return sys_errno([&] { return ::syncfs(flush_fd); }); }))
    return fail(NativeError::io_errno("Sync recovery file", tree, err));
  return Ok{};
}

Result<Ok, NativeError> verify_exact_rollback(const fs::path& folder, const std::vector<RecoveryManifestEntry>& expected,
                                              int flush_fd) {
  return compare_after_restore(folder, expected, {}, false, flush_fd,
                               "the rollback did not reproduce the exact pre-migration library manifest apart from "
                               "its separately bound kernel-managed root provenance");
}

Result<Ok, NativeError> verify_organize_rollback(const fs::path& folder, const std::vector<RecoveryManifestEntry>& expected,
                                                 const std::optional<BoundAttribute>& bound, int flush_fd) {
  std::vector<BoundAttribute> list;
  if (bound) list.push_back(*bound);
  return compare_after_restore(folder, expected, list, true, flush_fd,
                               "the rollback did not reproduce the pre-migration library content and metadata apart "
                               "from kernel-managed provenance");
}

}  // namespace velmar::layout_relocation
