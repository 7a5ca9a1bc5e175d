/*
 * Settles which folders an export draws on, and checks what the caller says about them against the
 * disk and the documents read. Roots come first; documents, hierarchy entries and placeholders are
 * then tied to them, by containment or by root id. Documents and their companion folders are two
 * lists matched by position, so neither may be reordered alone. Alignment can move a document to
 * another root, so the companion records, which copy its root and path, have to be built after it.
 * The first check that fails gives the error.
 */
#include "transfer/export_sources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "fs/revision.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/manifest_checks.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

std::size_t component_count(const fs::path& path) { return path_components(path.native()).size(); }

bool under(const fs::path& path, const fs::path& directory) {
  return path_starts_with(path.native(), directory.native());
}

// Component by component, each compared byte for byte.
bool component_order(const fs::path& a, const fs::path& b) {
  const auto x = path_components(a.native()), y = path_components(b.native());
  // Depth decides before names do: /z/a.md sorts ahead of /a/b/c.md. The pass over standalone
  // files relies on this.
  if (x.size() != y.size()) return x.size() < y.size();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Links are followed, so a link to a regular file counts as one. A path that cannot be inspected
// counts as not regular.
bool is_regular_followed(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Declared roots are accepted first; then each standalone file that no root covers yet brings in
// its parent folder as a root. The answer is sorted by source path, whatever order the sources
// came in.
Result<std::vector<ExportRoot>, NativeError> normalize_export_roots(const std::vector<DeclaredRoot>& declared,
                                                                    const std::vector<fs::path>& standalone) {
  if (declared.size() > kMaxDeclaredRoots || standalone.size() > kMaxRecords)
    return fail(NativeError::limit_reached("too many transfer sources"));
  std::vector<const DeclaredRoot*> ordered;
  for (const DeclaredRoot& root : declared) ordered.push_back(&root);
  // Shallow folders first, then by displayed path, so that which root gets refused does not hang
  // on the order of declaration.
  std::stable_sort(ordered.begin(), ordered.end(), [](const DeclaredRoot* a, const DeclaredRoot* b) {
    const std::size_t x = component_count(a->second), y = component_count(b->second);
    if (x != y) return x < y;
    return display_path(a->second) < display_path(b->second);
  });
  std::vector<ExportRoot> roots;
  std::unordered_set<std::string> ids, prefixes;
  for (const DeclaredRoot* root : ordered) {
    const auto& [record, path] = *root;
    if (path_is_inside_app_bundle(path)) return fail(invalid("A transfer source root cannot be inside an application bundle"));
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail(invalid("Every transfer source root must be a directory"));
    VELMAR_TRY_VOID(validate_short_text("source-root id", record.id, 256));
    VELMAR_TRY(auto components, portable_components(record.archive_prefix));
    (void)components;
    // Ids are compared as written but prefixes in lower case: Notes and notes count as duplicates.
    if (!ids.insert(record.id).second || !prefixes.insert(lower(record.archive_prefix)).second)
      return fail(invalid("Transfer source roots have duplicate ids or archive prefixes"));
    // Both directions are tested, so neither a folder inside an accepted root nor one around it
    // gets through. This holds among declared roots only; the parents added below are not put to
    // this test.
    for (const ExportRoot& accepted : roots)
      if (under(path, accepted.directory) || under(accepted.directory, path))
        return fail(invalid("Transfer source roots must not overlap"));
    // The last value is the scan flag: the export lists all Markdown under a declared root, but
    // takes just the named files from a standalone parent, which gets false.
    roots.push_back({record.id, display_path(path), record.archive_prefix, path, true});
  }

  std::vector<const fs::path*> files;
  for (const fs::path& file : standalone) files.push_back(&file);
  // Shallow files must come first. With /n/a.md and /n/sub/b.md, the first makes /n a root and the
  // second is then covered by it; the other way round, /n/sub would become a needless root of its
  // own.
  std::stable_sort(files.begin(), files.end(), [](const fs::path* a, const fs::path* b) { return component_order(*a, *b); });
  for (const fs::path* file : files) {
    if (path_is_inside_app_bundle(*file)) return fail(invalid("Transfer Markdown cannot be inside an application bundle"));
    if (!is_regular_followed(*file) || !is_markdown_path(*file))
      return fail(invalid("Standalone transfer sources must be Markdown files"));
    if (std::any_of(roots.begin(), roots.end(), [&](const ExportRoot& r) { return under(*file, r.directory); })) continue;
    if (!has_parent(*file)) return fail(invalid("Standalone Markdown has no parent directory"));
    const fs::path parent = parent_of(*file);
    if (std::any_of(roots.begin(), roots.end(), [&](const ExportRoot& r) { return same_path(parent, r.directory); }))
      continue;
    // Numbered by place among all roots so far: after two declared roots, the first parent becomes
    // standalone-3 with the prefix Standalone-3.
    const std::string n = std::to_string(roots.size() + 1);
    std::string id = "standalone-" + n, prefix = "Standalone-" + n;
    while (std::any_of(roots.begin(), roots.end(), [&](const ExportRoot& r) { return r.id == id; })) id += "x";
    // A declared root may already use the name, so x is added until it is free: Standalone-3
    // becomes Standalone-3x. Case is ignored here, as it was for the declared prefixes.
    while (std::any_of(roots.begin(), roots.end(), [&](const ExportRoot& r) { return lower(r.archive_prefix) == lower(prefix); }))
      prefix += "x";
    roots.push_back({id, display_path(parent), prefix, parent, false});
  }
  // Checked once the parents are in, since they count towards the limit as well.
  if (roots.size() > kMaxExportRoots)
    return fail(NativeError::limit_reached("transfers are limited to " + std::to_string(kMaxExportRoots) + " source roots"));
  std::stable_sort(roots.begin(), roots.end(),
                   [](const ExportRoot& a, const ExportRoot& b) { return a.source_path < b.source_path; });
  return roots;
}

// A standalone parent may contain a declared root, so several roots can cover one path; the
// deepest wins. With /n and /n/work, the file /n/work/a.md belongs to /n/work. The answer is null
// when no root covers the path, and otherwise points into the given vector, which must stay
// unchanged while it is used.
const ExportRoot* root_for_path(const std::vector<ExportRoot>& roots, const fs::path& path) {
  const ExportRoot* best = nullptr;
  for (const ExportRoot& root : roots)
    if (under(path, root.directory) && (!best || component_count(root.directory) > component_count(best->directory)))
      best = &root;
  return best;
}

// Places each document found inside another document's companion folder under that owner's root,
// so that the folder and its contents are not split between roots. Two passes are needed: an owner
// may come after the documents in its folder, and the owners' roots must be read before any are
// changed.
Result<Ok, NativeError> align_companion_documents(std::vector<TransferDocument>& documents,
                                                  const std::vector<std::optional<fs::path>>& companions,
                                                  const std::vector<ExportRoot>& roots) {
  if (companions.size() != documents.size()) return fail(invalid("Companion folders do not match the documents"));
  std::vector<std::pair<fs::path, const ExportRoot*>> folders;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const TransferDocument& d = documents[i];
    const std::optional<fs::path>& folder = companions[i];
    if (!folder) continue;
    auto owner = std::find_if(roots.begin(), roots.end(), [&](const ExportRoot& r) { return d.root_id && r.id == *d.root_id; });
    if (owner == roots.end()) return fail(invalid("Companion owner has no transfer root"));
    folders.emplace_back(*folder, &*owner);
  }
  if (folders.empty()) return Ok{};
  for (TransferDocument& d : documents) {
    const fs::path path(d.source_path);
    // Companion folders can nest. For /n/A/B/c.md, with both /n/A and /n/A/B as companions, /n/A
    // is taken, so the whole nest lands in one root.
    const std::pair<fs::path, const ExportRoot*>* outermost = nullptr;
    for (const auto& folder : folders)
      if (!same_path(path, folder.first) && under(path, folder.first) &&
          (!outermost || component_count(folder.first) < component_count(outermost->first)))
        outermost = &folder;
    if (!outermost) continue;
    d.root_id = outermost->second->id;
    // The relative path is only good together with its root, so it is worked out again whenever
    // the root is assigned.
    VELMAR_TRY(d.relative_path, relative_archive_path(path, outermost->second->directory));
  }
  return Ok{};
}

Result<PreconditionIndex, NativeError> index_preconditions(const std::vector<ResolvedPrecondition>& preconditions) {
  if (preconditions.size() > kMaxRecords)
    return fail(NativeError::limit_reached("transfers are limited to " + std::to_string(kMaxRecords) +
                                           " Markdown preconditions"));
  // Maps each source path key to a position in the list, not to a copy, so the index must be used
  // with the same list in the same order.
  PreconditionIndex by_key;
  by_key.reserve(preconditions.size());
  for (std::size_t i = 0; i < preconditions.size(); ++i) {
    const ResolvedPrecondition& p = preconditions[i];
    // Requiring lower case here lets the digests be compared later as plain strings.
    if (!is_lower_sha256(p.second)) return fail(invalid("Transfer Markdown precondition has an invalid SHA-256"));
    if (!by_key.emplace(source_path_key(display_path(p.first)), i).second)
      return fail(invalid("Transfer Markdown preconditions contain duplicate source paths"));
  }
  return by_key;
}

// Demands a one-to-one match between documents and preconditions. The index is taken by value
// because matching uses it up.
Result<Ok, NativeError> validate_document_preconditions(const std::vector<TransferDocument>& documents,
                                                        const std::vector<ResolvedPrecondition>& preconditions,
                                                        PreconditionIndex by_key) {
  // With equal counts, and each document using up an entry of its own, no precondition can be left
  // over at the end.
  if (documents.size() != preconditions.size())
    return fail(NativeError::revision_conflict("portable Markdown inventory", std::nullopt));
  for (const TransferDocument& d : documents) {
    auto found = by_key.find(source_path_key(d.source_path));
    if (found == by_key.end()) return fail(NativeError::revision_conflict(d.source_path, d.sha256));
    const ResolvedPrecondition& p = preconditions[found->second];
    if (p.second != d.sha256) return fail(NativeError::revision_conflict(display_path(p.first), d.sha256));
    // A second document with the same key finds nothing and is refused as a conflict.
    by_key.erase(found);
  }
  return Ok{};
}

Result<std::vector<TransferCompanion>, NativeError> export_companions(
    const std::vector<TransferDocument>& documents, const std::vector<std::optional<fs::path>>& companions) {
  if (companions.size() != documents.size()) return fail(invalid("Companion folders do not match the documents"));
  std::vector<TransferCompanion> out;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const TransferDocument& d = documents[i];
    if (!companions[i]) continue;
    if (!d.root_id) return fail(invalid("Companion owner has no transfer root"));
    fs::path relative(d.relative_path);
    // The folder's path is the owner's without its last extension: notes/plan.md gives notes/plan,
    // and a.b.md gives a.b. The entry in companions only tells that there is a folder.
    relative.replace_extension();
    out.push_back({*d.root_id, d.relative_path, display_path(relative)});
  }
  std::stable_sort(out.begin(), out.end(), [](const TransferCompanion& a, const TransferCompanion& b) {
    if (a.root_id != b.root_id) return a.root_id < b.root_id;
    return a.owner_relative_path < b.owner_relative_path;
  });
  return out;
}

// Works on its own copy of the placeholders and returns it with document and root references
// rewritten from the export's records. What the caller put in those fields is not carried over
// where a lookup settles them.
Result<std::vector<TransferGhost>, NativeError> normalize_resource_ghosts(const std::vector<ExportRoot>& roots,
                                                                         const std::vector<TransferDocument>& documents,
                                                                         std::vector<TransferGhost> ghosts) {
  if (ghosts.size() > kMaxRecords)
    return fail(NativeError::limit_reached("transfers are limited to " + std::to_string(kMaxRecords) + " placeholders"));
  std::unordered_set<std::string> archive_paths;
  std::unordered_map<std::string, const TransferDocument*> by_key;
  // Most libraries have no placeholders: their documents need no index.
  if (!ghosts.empty()) {
    for (const TransferDocument& d : documents) {
      archive_paths.insert(d.archive_path);
      by_key.emplace(source_path_key(d.source_path), &d);
    }
  }
  std::unordered_set<std::string> ids;
  for (TransferGhost& g : ghosts) {
    VELMAR_TRY_VOID(validate_short_text("placeholder id", g.id, 16384));
    VELMAR_TRY_VOID(validate_short_text("placeholder path", g.original_path, 16384));
    VELMAR_TRY_VOID(validate_short_text("placeholder title", g.title, 1024));
    if (g.reason != kMissingReason && g.reason != kExcludedReason)
      return fail(invalid("Transfer placeholder has an unsupported reason"));
    if (!ids.insert(g.id).second) return fail(invalid("Transfer placeholder identifiers must be unique"));
    // This tests the archive path as the caller gave it, even when the source path below is about
    // to replace it.
    if (g.document_archive_path && !archive_paths.contains(*g.document_archive_path))
      return fail(invalid("Transfer placeholder references an unknown Markdown document"));
    if (g.document_source_path) {
      VELMAR_TRY_VOID(validate_short_text("placeholder document source", *g.document_source_path, 16384));
      if (!is_absolute_source_path(*g.document_source_path))
        return fail(invalid("Transfer placeholder document path must be absolute"));
    }
    if (g.resource_id) VELMAR_TRY_VOID(validate_short_text("placeholder resource id", *g.resource_id, 4096));
    if (g.document_source_path) {
      auto found = by_key.find(source_path_key(*g.document_source_path));
      if (found == by_key.end()) return fail(invalid("Transfer placeholder references an unknown source document"));
      // The source path decides: the document's own spelling and archive path replace the
      // caller's, even if the caller named another known document.
      g.document_source_path = found->second->source_path;
      g.document_archive_path = found->second->archive_path;
    }
    const ExportRoot* holder = nullptr;
    std::string relative;
    for (const ExportRoot& root : roots) {
      VELMAR_TRY(auto candidate, relative_serialized_source_path(g.original_path, root.source_path));
      if (!candidate) continue;
      // An empty candidate means that this root does not hold the path. Among those that do, the
      // deepest wins, as in root_for_path().
      if (!holder || component_count(root.directory) > component_count(holder->directory)) {
        holder = &root;
        relative = std::move(*candidate);
      }
    }
    if (holder) {
      g.root_id = holder->id;
      g.relative_path = relative;
    } else {
      // A placeholder outside all roots is kept, but loses any root and relative path it came
      // with.
      g.root_id.reset();
      g.relative_path.reset();
    }
  }
  return ghosts;
}

// Each hierarchy entry must be a real directory under its root, reached without links, and carry a
// marker file that agrees with the entry.
Result<Ok, NativeError> validate_export_hierarchy_sources(const std::vector<ExportRoot>& roots,
                                                          const std::vector<TransferHierarchyEntry>& entries) {
  for (const TransferHierarchyEntry& entry : entries) {
    auto root = std::find_if(roots.begin(), roots.end(), [&](const ExportRoot& r) { return r.id == entry.root_id; });
    if (root == roots.end()) return fail(invalid("Transfer hierarchy refers to an unknown source root"));
    VELMAR_TRY(fs::path directory, join_portable(root->directory, entry.relative_directory));
    struct stat st{};
    // lstat does not follow a link in the last component, so a linked directory fails the test for
    // a directory below. Links further up are left to the path comparison.
    if (::lstat(directory.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(NativeError::not_found(display_path(directory)));
      return fail(NativeError::io_errno("Inspect transfer hierarchy directory", directory, errno));
    }
    if (!S_ISDIR(st.st_mode)) return fail(invalid("Transfer hierarchy entries must be real directories"));
    auto canonical = real_path(directory);
    if (!canonical) return fail(NativeError::io_errno("Resolve transfer hierarchy directory", directory, canonical.error()));
    // The root is resolved too, so a link above it does not count against the entry. If Work is a
    // link to Old inside the root, Work/Q1 resolves to Old/Q1 and is refused.
    auto canonical_root = real_path(root->directory);
    if (!canonical_root)
      return fail(NativeError::io_errno("Resolve transfer hierarchy root", root->directory, canonical_root.error()));
    VELMAR_TRY(std::string relative, relative_archive_path(*canonical, *canonical_root));
    if (relative != entry.relative_directory)
      return fail(invalid("Transfer hierarchy directory resolves through a symbolic link"));
    const bool project = entry.kind == TransferHierarchyKind::Project;
    const fs::path marker = directory / (project ? ".velmar-project.json" : ".velmar-group.json");
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(marker));
    struct stat mst{};
    if (::fstat(file.get(), &mst) != 0) return fail(NativeError::io_errno("Inspect transfer hierarchy marker", marker, errno));
    // The size comes from the open descriptor, so it describes the very file that is read next,
    // even if the name is replaced meanwhile.
    if (!S_ISREG(mst.st_mode) || mst.st_size > 4096)
      return fail(invalid("Transfer hierarchy marker is not a supported regular file"));
    // One byte more than the limit: a marker that grows after the size check fills the buffer to
    // 4097 and is refused, while one of exactly 4096 bytes passes.
    std::string bytes(4097, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(NativeError::io_errno("Read transfer hierarchy marker", marker, errno));
      // Reads may come back short, so the loop runs until the end of the file or a full buffer.
      if (n == 0 || (got += static_cast<std::size_t>(n)) == bytes.size()) break;
    }
    bytes.resize(got);
    if (bytes.size() > 4096) return fail(invalid("Transfer hierarchy marker is not a supported regular file"));
    auto decoded = decode_layout_marker(bytes);
    if (!decoded) return fail(invalid("Transfer hierarchy marker is malformed"));
    // Schema, kind and id must all agree: a directory whose marker says group is refused for a
    // project entry even when the id matches.
    if (decoded->schema_version != 1 || decoded->kind != (project ? "project" : "group") || decoded->id != entry.id)
      return fail(invalid("Transfer hierarchy marker does not match authoritative app state"));
  }
  return Ok{};
}

}  // namespace velmar::transfer
