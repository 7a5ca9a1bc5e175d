/*
 * Decides whether a decoded manifest is consistent before its contents are used, and reports which
 * archive entries it needs. `validate_manifest` runs the steps in a fixed order: header and record
 * counts, roots, hierarchy, documents, companions, ghosts. The order matters, since hierarchy,
 * documents and ghosts look roots up in an index built first, and the ghost checks rely on
 * document source keys already being unique. Documents are checked in chunks on worker threads,
 * then compared with each other on the calling thread. Collisions between paths are judged on
 * lower-cased text, so names that differ in case alone count as the same place.
 */
#include "transfer/manifest_checks.hpp"

#include <unordered_map>
#include <unordered_set>

#include "fs/path_extension.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/processor_count.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {


// The NUL between the parts keeps pairs apart that would otherwise join to the same text: ("a",
// "bc") and ("ab", "c"). It is added as a character, since a literal "\0" would append nothing.
std::string pair_key(std::string_view a, std::string_view b) { return std::string(a) + '\0' + std::string(b); }

// "a/b/c" gives "a/b", while a path without a slash gives the empty string, which stands for the
// root itself.
std::string parent_of(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

bool valid_source(std::string_view path) { return is_absolute_source_path(path) && !source_path_has_navigation(path); }

std::string without_extension(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  const std::size_t dot = relative.rfind('.');
  // Only a dot inside the last component and not at its start begins an extension. "notes/a.md"
  // becomes "notes/a"; "v1.2/readme" and "notes/.md" come back unchanged. The last dot counts, so
  // "a.b.md" becomes "a.b".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ||
      dot == (slash == std::string_view::npos ? 0 : slash + 1))
    return std::string(relative);
  return std::string(relative.substr(0, dot));
}

using RootIndex = std::unordered_map<std::string, const TransferSourceRoot*>;

// Documents checked together on one thread.
constexpr std::size_t kDocumentChunk = 256;

// What a document is compared with the others by: its source key, and its
// path in the import, lower-cased.
struct DocumentKeys {
  std::string source_key;
  // Archive prefix and relative path joined, so documents from different roots can be compared
  // with each other.
  std::string lowered_transfer_path;
};

// A document's checks that need no other document.
Result<DocumentKeys, NativeError> document_keys_of(const TransferDocument& d, const RootIndex& roots) {
  // Runs on worker threads, so it may read the document and the root index but must not change
  // anything shared.
  VELMAR_TRY_VOID(validate_short_text("document source", d.source_path, 16384));
  VELMAR_TRY(auto components, portable_components(d.relative_path));
  (void)components;
  // The decoder accepts a document without a root; this is where it is refused. The lookup below
  // therefore dereferences a value that is present.
  if (!d.root_id) return fail(invalid("Transfer document has no source root"));
  auto root = roots.find(*d.root_id);
  if (root == roots.end()) return fail(invalid("Transfer document refers to an unknown source root"));
  // With prefix "Notes" and relative path "a/B.md" the document lands at "Notes/a/B.md". The
  // joined path must be portable as well as the relative one.
  const std::string transfer_path = root->second->archive_prefix + "/" + d.relative_path;
  VELMAR_TRY(auto transfer_components, portable_components(transfer_path));
  (void)transfer_components;
  std::string key = source_path_key(d.source_path);
  // The source path must lead to the same key as the root's path extended by the relative path, so
  // the two descriptions of a document cannot disagree. The archive path follows from the hash,
  // which means documents with equal hashes share one archive entry; `validate_ghosts` has to
  // allow for that.
  if (!valid_source(d.source_path) ||
      key != source_path_key(source_path_for_relative(root->second->source_path, d.relative_path)) ||
      !is_markdown_path(d.relative_path) || !is_lower_sha256(d.sha256) ||
      d.archive_path != "documents/" + d.sha256 + ".md" || d.bytes > kMaxDocumentBytes)
    return fail(invalid("Transfer manifest contains an invalid Markdown document"));
  return DocumentKeys{std::move(key), lower(transfer_path)};
}

// Works in two passes: the first checks each entry alone and collects the Projects, the second
// ties Groups to them. A Group may thus be listed before its Project.
Result<Ok, NativeError> validate_manifest_hierarchy(const TransferManifest& m, const RootIndex& roots) {
  std::unordered_set<std::string> paths, projects, groups;
  std::unordered_map<std::string, const TransferHierarchyEntry*> project_entries;
  for (const TransferHierarchyEntry& entry : m.hierarchy) {
    VELMAR_TRY_VOID(validate_layout_id(entry.id));
    VELMAR_TRY_VOID(validate_short_text("hierarchy root id", entry.root_id, 256));
    VELMAR_TRY(auto components, portable_components(entry.relative_directory));
    (void)components;
    VELMAR_TRY_VOID(validate_hierarchy_folder_name(entry.kind, entry.relative_directory));
    auto root = roots.find(entry.root_id);
    if (root == roots.end()) return fail(invalid("Transfer hierarchy refers to an unknown source root"));
    const std::string transfer_path = root->second->archive_prefix + "/" + entry.relative_directory;
    VELMAR_TRY(auto transfer_components, portable_components(transfer_path));
    (void)transfer_components;
    // One set serves all kinds of entry, so a Project and a Group cannot claim the same directory
    // either.
    if (!paths.insert(lower(transfer_path)).second) return fail(invalid("Transfer hierarchy contains colliding directories"));
    switch (entry.kind) {
      case TransferHierarchyKind::Project:
        // A Project must not name a Project itself. Its id has to be unique among Projects; Groups
        // are kept in a separate set, so the same id on a Group is no duplicate.
        if (entry.project_id || !projects.insert(entry.id).second)
          return fail(invalid("Transfer hierarchy contains an invalid or duplicate Project"));
        project_entries[entry.id] = &entry;
        break;
      case TransferHierarchyKind::Group:
        if (!groups.insert(entry.id).second) return fail(invalid("Transfer hierarchy contains a duplicate Group"));
        break;
      case TransferHierarchyKind::DisconnectedGroup:
        // Shares the `groups` set with ordinary Groups, so an id cannot be used for both. Being
        // disconnected, it may not name a Project.
        if (entry.project_id || !groups.insert(entry.id).second)
          return fail(invalid("Transfer hierarchy contains an invalid disconnected Group"));
        break;
    }
  }
  for (const TransferHierarchyEntry& entry : m.hierarchy) {
    // A Group without a Project id is accepted and has no parent to compare.
    if (entry.kind != TransferHierarchyKind::Group || !entry.project_id) continue;
    auto project = project_entries.find(*entry.project_id);
    if (project == project_entries.end()) return fail(invalid("Transfer hierarchy Group refers to an unknown Project"));
    // For a Project at "Work", a Group at "Work/Plans" has the parent "work" and passes, while
    // "Work/A/Plans" has the parent "work/a" and fails. The roots must match too, as the
    // directories are relative to them.
    if (entry.root_id != project->second->root_id ||
        lower(parent_of(entry.relative_directory)) != lower(project->second->relative_directory))
      return fail(invalid("Transfer hierarchy Group is not a direct child of its Project"));
  }
  return Ok{};
}

Result<Ok, NativeError> validate_ghosts(const TransferManifest& m, const RootIndex& roots) {
  // The indexes below are for looking placeholders up.
  if (m.ghosts.empty()) return Ok{};
  std::unordered_map<std::string, const TransferDocument*> by_key;
  std::unordered_map<std::string, std::size_t> per_archive_path;
  std::unordered_map<std::string, const TransferDocument*> by_archive_path;
  for (const TransferDocument& d : m.documents) {
    by_key.emplace(source_path_key(d.source_path), &d);
    // Counts how many documents use an archive path and remembers the first. The count matters
    // because identical contents give identical archive paths.
    if (++per_archive_path[d.archive_path] == 1) by_archive_path[d.archive_path] = &d;
  }
  std::unordered_set<std::string> ids, identities;
  const NativeError bad_path = invalid("Transfer placeholder references an invalid path");
  for (const TransferGhost& g : m.ghosts) {
    VELMAR_TRY_VOID(validate_short_text("placeholder id", g.id, 16384));
    if (!ids.insert(g.id).second || (g.reason != kMissingReason && g.reason != kExcludedReason))
      return fail(invalid("Transfer manifest contains an invalid placeholder"));
    VELMAR_TRY_VOID(validate_short_text("placeholder path", g.original_path, 16384));
    VELMAR_TRY_VOID(validate_short_text("placeholder title", g.title, 1024));
    if (g.document_source_path) {
      VELMAR_TRY_VOID(validate_short_text("placeholder document source", *g.document_source_path, 16384));
      if (!valid_source(*g.document_source_path))
        return fail(invalid("Transfer placeholder document path must be absolute"));
    }
    if (g.resource_id) VELMAR_TRY_VOID(validate_short_text("placeholder resource id", *g.resource_id, 4096));
    if (g.modified_at) VELMAR_TRY_VOID(validate_short_text("placeholder modification time", *g.modified_at, 64));

    // A source path identifies a document directly and takes precedence. An archive path is used
    // for the lookup when exactly one document has it.
    const TransferDocument* document = nullptr;
    if (g.document_source_path) {
      auto found = by_key.find(source_path_key(*g.document_source_path));
      if (found == by_key.end()) return fail(bad_path);
      document = found->second;
    } else if (g.document_archive_path && per_archive_path[*g.document_archive_path] == 1) {
      document = by_archive_path[*g.document_archive_path];
    }
    const bool has_reference = g.document_source_path || g.document_archive_path;
    if (g.document_archive_path && !per_archive_path.contains(*g.document_archive_path)) return fail(bad_path);
    if (g.root_id && !roots.contains(*g.root_id)) return fail(bad_path);
    if (g.relative_path && !portable_components(*g.relative_path)) return fail(bad_path);
    // The bound is exclusive, so 9007199254740991 is the largest size accepted.
    if (g.bytes && *g.bytes >= 9007199254740992ull) return fail(bad_path);
    // A resource id and a document reference come together or not at all; a resource id alone has
    // nothing to belong to.
    if (g.resource_id.has_value() != has_reference) return fail(bad_path);
    if (g.root_id.has_value() != g.relative_path.has_value()) return fail(bad_path);
    // `document` is set whenever a source path is given, because a failed lookup has already
    // returned above.
    if (g.document_source_path && g.document_archive_path && document->archive_path != *g.document_archive_path)
      return fail(bad_path);
    // After the two pairing checks this is left to catch a placeholder with neither a document
    // reference nor a place below a root.
    if (!(has_reference && g.resource_id) && !(g.root_id && g.relative_path)) return fail(bad_path);
    // Two documents with the same contents share the archive path, so without a source path it
    // would be unclear which one is meant.
    if (!g.document_source_path && g.document_archive_path && per_archive_path[*g.document_archive_path] >= 2)
      return fail(bad_path);
    // What the placeholder stands for: a resource of a document if one was found, otherwise a
    // place below a root. The leading "d" or "r" keeps the two sorts from ever being equal.
    std::optional<std::string> identity;
    if (document && g.resource_id)
      identity = "d" + pair_key(source_path_key(document->source_path), *g.resource_id);
    else if (g.root_id && g.relative_path)
      identity = "r" + pair_key(*g.root_id, lower(*g.relative_path));
    if (identity && !identities.insert(*identity).second) return fail(bad_path);
  }
  return Ok{};
}

}  // namespace

// The length is counted in bytes and `max` itself is still allowed. Refusing NUL also matters to
// `pair_key`, which uses it as its separator.
Result<Ok, NativeError> validate_short_text(std::string_view label, std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max || text.find('\0') != std::string_view::npos)
    return fail(NativeError::invalid("Transfer " + std::string(label) + " is missing or too long"));
  return Ok{};
}

Result<Ok, NativeError> validate_layout_id(std::string_view id) {
  if (!project_layout::validate_id(id)) return fail(invalid("Transfer hierarchy contains an invalid layout identity"));
  return Ok{};
}

// Compares before adding, since an unsigned sum would wrap round unnoticed: with `total` 4 below
// the 64-bit maximum, an amount of 4 fits and 5 is refused. When the transfer limit is exceeded,
// `total` has already been raised, so a caller must give it up after an error.
Result<Ok, NativeError> checked_add_bytes(std::uint64_t& total, std::uint64_t amount) {
  if (total > ~0ull - amount) return fail(NativeError::limit_reached("transfer byte count overflow"));
  total += amount;
  if (total > kMaxTransferBytes)
    return fail(NativeError::limit_reached("transfers are limited to " + std::to_string(kMaxTransferBytes) +
                                           " uncompressed bytes"));
  return Ok{};
}

// Goes by the name alone and ignores case: "a.VELMAR" counts, but ".velmar" does not, because a
// leading dot starts a hidden name and no extension.
bool is_transfer_archive(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return ascii_lower_equal(extension, "velmar");
}

Result<std::set<std::string>, NativeError> validate_manifest(const TransferManifest& m) {
  // Both format versions pass here; `validate_companions` makes the one distinction between them.
  if (m.format != kFormatName || (m.format_version != 1 && m.format_version != 2) ||
      m.app_state_archive_path != kAppStateEntry)
    return fail(invalid("Transfer archive uses an unsupported format version"));
  VELMAR_TRY_VOID(validate_short_text("export timestamp", m.exported_at, 64));
  VELMAR_TRY_VOID(validate_short_text("source app version", m.source_app_version, 128));
  // Comes before any index is built, so the counts bound the work and memory of everything below.
  if (m.roots.size() > kMaxRoots || m.documents.size() > kMaxRecords || m.ghosts.size() > kMaxRecords ||
      m.hierarchy.size() > kMaxRecords || m.companions.size() > kMaxRecords)
    return fail(NativeError::limit_reached("transfer manifest contains too many records"));
  // The list must match `kExcluded` in length, order and spelling. Checking the length first keeps
  // the indexing in the loop within the array.
  if (m.excluded.size() != std::size(kExcluded))
    return fail(invalid("Transfer manifest does not declare the required exclusions"));
  for (std::size_t i = 0; i < m.excluded.size(); ++i)
    if (m.excluded[i] != kExcluded[i]) return fail(invalid("Transfer manifest does not declare the required exclusions"));

  // Holds pointers into `m.roots`, so it is valid as long as the manifest stays in place. It must
  // be complete before the pool starts, as the workers read it without a lock.
  RootIndex roots;
  std::unordered_set<std::string> prefixes, root_keys;
  for (const TransferSourceRoot& root : m.roots) {
    VELMAR_TRY_VOID(validate_short_text("source-root id", root.id, 256));
    VELMAR_TRY(auto components, portable_components(root.archive_prefix));
    (void)components;
    VELMAR_TRY_VOID(validate_short_text("source root", root.source_path, 16384));
    // The three inserts happen inside the condition: each fails on a duplicate id, a prefix equal
    // but for case, or a second root with the same source key.
    if (!valid_source(root.source_path) || !roots.emplace(root.id, &root).second ||
        !prefixes.insert(lower(root.archive_prefix)).second || !root_keys.insert(source_path_key(root.source_path)).second)
      return fail(invalid("Transfer manifest has invalid or colliding roots"));
  }
  VELMAR_TRY_VOID(validate_manifest_hierarchy(m, roots));

  // Each document's own checks run a chunk at a time on a few threads; what
  // compares documents with each other runs here in manifest order, so the
  // first failure is the one a single pass would meet.
  OrderedPool<std::vector<Result<DocumentKeys, NativeError>>> checked(
      (m.documents.size() + kDocumentChunk - 1) / kDocumentChunk, std::min<std::size_t>(4, processor_count()), 8,
      [&](std::size_t chunk) {
        std::vector<Result<DocumentKeys, NativeError>> out;
        // The last chunk may be short: 600 documents make three chunks, and chunk 2 covers 512 to
        // 599.
        const std::size_t end = std::min(m.documents.size(), (chunk + 1) * kDocumentChunk);
        for (std::size_t i = chunk * kDocumentChunk; i < end; ++i) {
          out.push_back(document_keys_of(m.documents[i], roots));
          // The consumer returns at the first error, so results after it in this chunk would never
          // be looked at.
          if (!out.back()) break;
        }
        return out;
      });
  // A set, so documents with the same contents ask for their shared archive entry once.
  std::set<std::string> required{kManifestEntry, kAppStateEntry};
  std::unordered_set<std::string> document_keys, transfer_paths;
  std::uint64_t total = 0;
  // The index advances in the inner loop, one step per result. This pairs results with documents
  // because chunks arrive in order and a chunk is shorter than its range only if it ends in an
  // error, which returns.
  for (std::size_t i = 0; i < m.documents.size();) {
    for (Result<DocumentKeys, NativeError>& keys : checked.next()) {
      const TransferDocument& d = m.documents[i++];
      if (!keys) return fail(keys.error());
      if (!document_keys.insert(std::move(keys->source_key)).second)
        return fail(invalid("Transfer manifest contains an invalid Markdown document"));
      if (!transfer_paths.insert(std::move(keys->lowered_transfer_path)).second)
        return fail(invalid("Transfer manifest contains colliding Markdown paths"));
      // Each document counts in full, even if its archive entry is shared with another.
      VELMAR_TRY_VOID(checked_add_bytes(total, d.bytes));
      required.insert(d.archive_path);
    }
  }
  VELMAR_TRY_VOID(validate_companions(m));
  VELMAR_TRY_VOID(validate_ghosts(m, roots));
  return required;
}

// A companion is a folder that belongs to a Markdown document and is named after it. Ownership is
// matched in exact case, collisions in lower case, which is why the document places are kept in
// both forms.
Result<Ok, NativeError> validate_companions(const TransferManifest& m) {
  if (m.format_version < 2 && !m.companions.empty())
    return fail(invalid("Companion ownership requires transfer format 2"));
  if (m.companions.empty()) return Ok{};
  std::unordered_set<std::string> exact_places, lower_places, occupied, companion_dirs;
  for (const TransferDocument& d : m.documents) {
    // "r" plus the root id marks a document with a root and "n" one without, so a rootless
    // document can never match an owner looked up below.
    exact_places.insert((d.root_id ? "r" + *d.root_id : std::string("n")) + '\0' + d.relative_path);
    if (d.root_id) lower_places.insert(pair_key(*d.root_id, lower(d.relative_path)));
  }
  occupied = lower_places;
  for (const TransferHierarchyEntry& h : m.hierarchy) occupied.insert(pair_key(h.root_id, lower(h.relative_directory)));
  for (const TransferCompanion& c : m.companions) companion_dirs.insert(pair_key(c.root_id, lower(c.relative_directory)));

  const NativeError bad = invalid("Invalid or colliding companion ownership relationship");
  std::unordered_set<std::string> seen;
  for (const TransferCompanion& c : m.companions) {
    VELMAR_TRY(auto owner_components, portable_components(c.owner_relative_path));
    VELMAR_TRY(auto directory_components, portable_components(c.relative_directory));
    (void)directory_components;
    const std::string lowered = lower(c.relative_directory);
    const std::string key = pair_key(c.root_id, lowered);
    // The owner must be a listed document, which also ties the companion to a root that has one.
    // For "notes/Plan.md" the folder can only be "notes/Plan", and neither a document nor a
    // hierarchy directory may already be there.
    if (!exact_places.contains("r" + c.root_id + '\0' + c.owner_relative_path) ||
        !is_markdown_path(c.owner_relative_path) || without_extension(c.owner_relative_path) != c.relative_directory ||
        occupied.contains(key))
      return fail(bad);
    // Goes up through the parents, for "a/b/c" through "a/b", "a" and the empty path, and refuses
    // a document at one of them, since a file cannot also be a folder. The empty path ends the
    // loop, because its parent is empty again.
    for (std::string ancestor = parent_of(lowered);; ancestor = parent_of(ancestor)) {
      if (lower_places.contains(pair_key(c.root_id, ancestor))) return fail(bad);
      if (ancestor.empty()) break;
    }
    // A conversation inside a document's resource folder owns no companion.
    std::string prefix;
    // The last component is the owner's file name and is left out. `prefix` holds the folders
    // before the current one: for "Plan/conversations/x.md" it is "plan" when "conversations" is
    // reached, and the owner is refused if "plan" is a companion folder.
    for (std::size_t i = 0; i + 1 < owner_components.size(); ++i) {
      const std::string component = lower(owner_components[i]);
      if (component == "conversations" && companion_dirs.contains(pair_key(c.root_id, prefix))) return fail(bad);
      prefix += (prefix.empty() ? "" : "/") + component;
    }
    // Two companions may not claim the same folder, whether their owners differ in extension or in
    // case.
    if (!seen.insert(key).second) return fail(bad);
  }
  return Ok{};
}

}  // namespace velmar::transfer
