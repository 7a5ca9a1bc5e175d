#include "transfer/export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>

#include "backup/compression.hpp"
#include "backup/zip_writer.hpp"
#include "config/app_config.hpp"
#include "fs/conversation_file.hpp"
#include "fs/granted_path.hpp"
#include "fs/leftover_sweep.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "fs/resource_folder.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/processor_count.hpp"
#include "support/utf8.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/inspection.hpp"
#include "transfer/inventory.hpp"
#include "transfer/manifest_checks.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"
#include "transfer/written_archive.hpp"

namespace velmar::transfer {

namespace {

// The archive of an export killed before it was published. Exports may run
// side by side, so only those of processes that no longer exist are swept.
constexpr LeftoverKind kExportTemporaries{"transfer", ".tmp", false, false};

namespace fs = std::filesystem;

constexpr std::uint32_t kEntryMode = 0600;
// As much of a file as tells a saved conversation.
constexpr std::size_t kConversationHead = 131073;

NativeError document_limit() {
  return NativeError::limit_reached("Markdown files are limited to " + std::to_string(kMaxDocumentBytes) + " bytes");
}

// One document read, checked, hashed and deflated off the writer's thread.
struct ReadDocument {
  bool conversation = false;  // a saved conversation: never exported
  std::string revision;
  std::uint64_t length = 0;
  backup::DeflatedBytes deflated;
  std::optional<fs::path> companion;  // its resource folder, when it has one
};

// The file is opened beneath its root's folder, so that a folder on its way
// swapped for a link since the walk cannot lead the read elsewhere.
Result<ReadDocument, NativeError> read_document(const fs::path& root, const fs::path& path) {
  VELMAR_TRY(GrantedPath at, open_granted(root, path));
  struct stat before{};
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(at.dir.get(), at.name, path.native(), before));
  if (static_cast<std::uint64_t>(before.st_size) > kMaxDocumentBytes) return fail(document_limit());
  // The whole note, until it is deflated.
  ByteBudget::Share held = note_read_budget().take(static_cast<std::uint64_t>(before.st_size) + 1);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(before.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > kMaxDocumentBytes) break;
      const std::size_t grown = std::min<std::size_t>(bytes.size() * 2, kMaxDocumentBytes + 1);
      // The note holds more than its size said: the share grows with the room.
      held.grow(grown - bytes.size());
      bytes.resize(grown);
    }
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read transfer document", path, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (bytes.size() > kMaxDocumentBytes) return fail(document_limit());
  if (!is_valid_utf8(bytes)) return fail(invalid("Transfer Markdown must be valid UTF-8"));
  struct stat after{};
  if (::fstat(file.get(), &after) != 0) return fail(NativeError::io_errno("Reinspect transfer document", path, errno));
  if (backup::metadata_changed(before, after)) return fail(NativeError::revision_conflict(display_path(path), std::nullopt));
  if (has_conversation_marker(std::string_view(bytes).substr(0, kConversationHead))) return ReadDocument{true, {}, 0, {}, {}};
  // Looked up here, beside the document's open folder and on the reading
  // threads, rather than by path once more for each document later.
  VELMAR_TRY(auto companion, resource_files::managed_folder(at));
  ReadDocument out{false, revision_for_bytes(bytes), bytes.size(), {}, std::move(companion)};
  auto deflated = backup::deflate_raw(bytes);
  if (!deflated) return fail(transfer_error("Add transfer document", path, deflated.error()));
  out.deflated = std::move(*deflated);
  return out;
}

// A document to add: its root and path, or the failure that stands in its
// place in the order of additions.
struct Addition {
  const ExportRoot* root = nullptr;
  fs::path path;
  std::optional<NativeError> failure;
};

// Adds documents in order; their reading and deflating runs ahead on a few
// threads.
class DocumentExporter {
 public:
  explicit DocumentExporter(backup::ZipWriter& zip, std::uint64_t& total) : zip_(zip), total_(total) {}

  Result<Ok, NativeError> add_all(const std::vector<Addition>& additions) {
    const std::size_t threads = std::min<std::size_t>(4, processor_count());
    OrderedPool<Result<ReadDocument, NativeError>> pool(
        additions.size(), threads, threads * 2, [&additions](std::size_t i) -> Result<ReadDocument, NativeError> {
          if (additions[i].failure) return fail(*additions[i].failure);
          return read_document(additions[i].root->directory, additions[i].path);
        });
    for (std::size_t i = 0; i < additions.size(); ++i) {
      const Addition& addition = additions[i];
      if (addition.failure) return fail(*addition.failure);
      VELMAR_TRY(std::string relative, checked_place(*addition.root, addition.path));
      VELMAR_TRY(ReadDocument read, pool.next());
      if (read.conversation) continue;
      if (!collisions_.insert(addition.root->id + ":" + lower(relative)).second)
        return fail(invalid("Transfer contains colliding Markdown paths"));
      VELMAR_TRY_VOID(checked_add_bytes(total_, read.length));
      const std::string entry = "documents/" + read.revision + ".md";
      if (written_.insert(read.revision).second) {
        if (auto added = zip_.add_deflated(entry, read.deflated.crc, read.length, read.deflated.data); !added)
          return fail(transfer_error("Add transfer document", addition.path, added.error()));
      }
      documents_.push_back(
          {display_path(addition.path), addition.root->id, std::move(relative), entry, read.length, read.revision});
      companions_.push_back(std::move(read.companion));
    }
    return Ok{};
  }

  std::vector<TransferDocument>& documents() { return documents_; }
  // The resource folder of each document, in the order of documents().
  const std::vector<std::optional<fs::path>>& companions() const { return companions_; }

 private:
  Result<std::string, NativeError> checked_place(const ExportRoot& root, const fs::path& path) {
    if (documents_.size() >= kMaxRecords)
      return fail(NativeError::limit_reached("transfers are limited to " + std::to_string(kMaxRecords) + " Markdown files"));
    VELMAR_TRY(std::string relative, relative_archive_path(path, root.directory));
    if (!is_markdown_path(relative)) return fail(invalid("Only Markdown files may be stored in a transfer archive"));
    return relative;
  }

  backup::ZipWriter& zip_;
  std::uint64_t& total_;
  std::vector<TransferDocument> documents_;
  std::vector<std::optional<fs::path>> companions_;
  std::unordered_set<std::string> collisions_;
  std::unordered_set<std::string> written_;
};

Result<std::vector<Addition>, NativeError> collect_additions(const std::vector<ExportRoot>& roots,
                                                             const std::vector<fs::path>& standalone) {
  std::vector<Addition> out;
  std::unordered_set<std::string> seen;
  for (const ExportRoot& root : roots) {
    if (!root.scan) continue;
    // The canonical folder reached without following any link, as the
    // documents are read below.
    VELMAR_TRY(GrantedPath folder, open_granted(root.directory, root.directory));
    VELMAR_TRY(std::vector<fs::path> listed,
               list_markdown_inventory_paths_with_limit(folder, ConversationFiles::LeaveToCaller));
    for (fs::path& path : listed)
      if (seen.insert(path.native()).second) out.push_back({&root, std::move(path), std::nullopt});
  }
  for (const fs::path& path : standalone) {
    if (!seen.insert(path.native()).second) continue;
    const ExportRoot* root = root_for_path(roots, path);
    if (!root) {
      out.push_back({nullptr, path, invalid("Standalone Markdown has no declared transfer root")});
      break;  // nothing after the first failure is looked at
    }
    out.push_back({root, path, std::nullopt});
  }
  return out;
}

// The manifest of a large library is megabytes, and deflating it was the
// longest step after the documents: its pieces are deflated side by side.
constexpr std::size_t kManifestPiece = std::size_t{256} << 10;

Result<backup::DeflatedBytes, std::string> deflate_in_pieces(std::string_view text) {
  const std::size_t count = std::max<std::size_t>(1, (text.size() + kManifestPiece - 1) / kManifestPiece);
  const std::size_t threads = std::min<std::size_t>(4, processor_count());
  OrderedPool<Result<backup::DeflatedBytes, std::string>> pool(count, threads, threads * 2, [&](std::size_t i) {
    return backup::deflate_raw_piece(text.substr(i * kManifestPiece, kManifestPiece), i + 1 == count);
  });
  std::vector<std::pair<backup::DeflatedBytes, std::size_t>> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    VELMAR_TRY(backup::DeflatedBytes piece, pool.next());
    pieces.emplace_back(std::move(piece), text.substr(i * kManifestPiece, kManifestPiece).size());
  }
  return backup::join_deflated_pieces(std::move(pieces));
}

}  // namespace

Json to_json(const TransferExportReceipt& r) {
  Json j = Json::object();
  j["destination"] = r.destination;
  j["archiveRevision"] = r.archive_revision;
  j["documentCount"] = r.document_count;
  j["ghostCount"] = r.ghost_count;
  j["uncompressedBytes"] = std::to_string(r.uncompressed_bytes);
  j["exportedAt"] = r.exported_at;
  return j;
}

Result<TransferExportReceipt, NativeError> export_transfer_archive(const ExportRequest& request) {
  const fs::path& destination = request.destination.path;
  const int folder = request.destination.dir.get();
  if (!is_transfer_archive(destination)) return fail(invalid("Portable transfers must use the .velmar extension"));
  struct stat st{};
  if (::fstatat(folder, request.destination.name.c_str(), &st, 0) == 0)
    return fail(NativeError::already_exists(display_path(destination)));
  if (!has_parent(destination)) return fail(invalid("Transfer destination has no parent directory"));
  const fs::path parent = parent_of(destination);

  VELMAR_TRY(TextSnapshot app_state, read_text_snapshot(request.app_state_path));
  if (app_state.revision != request.expected_app_state_revision)
    return fail(NativeError::revision_conflict(display_path(request.app_state_path), app_state.revision));
  // Both states are parsed and checked on threads of their own while the
  // archive is begun and the documents are listed; what went wrong is
  // answered in the order of the steps, so a state's failure still answers
  // before a document's, and no document is read once a state is refused.
  OrderedPool<Result<Ok, NativeError>> saved_state_check(
      1, 1, 1, [&app_state](std::size_t) { return validate_app_state_text(app_state.text); });
  auto roots = normalize_export_roots(request.roots, request.standalone);
  TransferManifest manifest;
  manifest.format = kFormatName;
  manifest.format_version = kFormatVersion;
  manifest.source_app_version = std::string(config::kVersion);
  manifest.app_state_archive_path = kAppStateEntry;
  if (roots)
    for (const ExportRoot& root : *roots) manifest.roots.push_back({root.id, root.source_path, root.archive_prefix});
  // The portable state's layout, found where it is parsed; the parsed state
  // is let go there too, which costs as much as a step of the export. With
  // no roots to place it under, the roots' failure answers after the parse's.
  OrderedPool<Result<std::vector<TransferHierarchyEntry>, NativeError>> portable_layout(
      1, 1, 1, [&](std::size_t) -> Result<std::vector<TransferHierarchyEntry>, NativeError> {
        VELMAR_TRY(CheckedAppState state, parse_app_state_text(request.portable_app_state_text));
        if (!roots) return std::vector<TransferHierarchyEntry>{};
        VELMAR_TRY(auto hierarchy, hierarchy_from_parsed_app_state(state, manifest.roots));
        std::vector<TransferHierarchyEntry> entries = hierarchy ? std::move(*hierarchy) : std::vector<TransferHierarchyEntry>{};
        VELMAR_TRY_VOID(validate_export_hierarchy_sources(*roots, entries));
        return entries;
      });
  // Deflated on a thread of its own while the documents are read.
  OrderedPool<Result<backup::DeflatedBytes, std::string>> app_state_deflated(
      1, 1, 1, [&request](std::size_t) { return backup::deflate_raw(request.portable_app_state_text); });

  std::uint64_t total = 0;
  std::optional<TempFileGuard> temp;
  int fd = -1;
  std::optional<backup::ZipWriter> zip;
  std::optional<DocumentExporter> exporter;
  auto listed = [&]() -> Result<std::vector<Addition>, NativeError> {
    if (!roots) return std::vector<Addition>{};  // answered in its place below
    VELMAR_TRY_VOID(checked_add_bytes(total, request.portable_app_state_text.size()));
    sweep_leftovers(folder, kExportTemporaries);
    VELMAR_TRY(TempFileGuard made, TempFileGuard::create(folder, parent, "transfer"));
    temp.emplace(std::move(made));
    VELMAR_TRY(fd, temp->file());
    if (::fchmod(fd, 0600) != 0)
      return fail(NativeError::io_errno("Protect temporary transfer archive", temp->path(), errno));
    zip.emplace(fd, kEntryMode);
    exporter.emplace(*zip, total);
    return collect_additions(*roots, request.standalone);
  }();

  // The page's preconditions are resolved on a thread of their own while the
  // states are checked and the documents read: a path the walk found beneath
  // its root is one the export opens. Their answer is taken where the
  // documents are matched with them, and a refusal among them answers before
  // any failure met on the way there, as it would had they been resolved first.
  struct Preconditions {
    Result<std::vector<ResolvedPrecondition>, NativeError> resolved;
    Result<PreconditionIndex, NativeError> index = PreconditionIndex{};
  };
  OrderedPool<Preconditions> preconditions(1, 1, 1, [&](std::size_t) {
    std::unordered_set<std::string> opened;
    if (listed)
      for (const Addition& addition : *listed)
        if (!addition.failure) opened.insert(display_path(addition.path));
    Preconditions out{request.preconditions([&opened](const std::string& path) { return opened.contains(path); })};
    if (out.resolved) out.index = index_preconditions(*out.resolved);
    return out;
  });
  auto documents_read = [&]() -> Result<Ok, NativeError> {
    VELMAR_TRY_VOID(saved_state_check.next());
    auto layout = portable_layout.next();
    if (layout && !roots) return fail(roots.error());
    VELMAR_TRY(manifest.hierarchy, std::move(layout));
    if (!listed) return fail(listed.error());
    VELMAR_TRY_VOID(exporter->add_all(*listed));
    return align_companion_documents(exporter->documents(), exporter->companions(), *roots);
  }();
  Preconditions checked = preconditions.next();
  VELMAR_TRY(std::vector<ResolvedPrecondition> resolved, std::move(checked.resolved));
  VELMAR_TRY_VOID(documents_read);
  VELMAR_TRY(PreconditionIndex index, std::move(checked.index));
  std::vector<TransferDocument>& documents = exporter->documents();
  VELMAR_TRY_VOID(validate_document_preconditions(documents, resolved, std::move(index)));
  VELMAR_TRY(manifest.companions, export_companions(documents, exporter->companions()));
  VELMAR_TRY(manifest.ghosts, normalize_resource_ghosts(*roots, documents, request.ghosts));

  auto app_state_entry = app_state_deflated.next();
  if (!app_state_entry)
    return fail(transfer_error("Add transfer app state", request.app_state_path, app_state_entry.error()));
  if (auto r = zip->add_deflated(kAppStateEntry, app_state_entry->crc, request.portable_app_state_text.size(),
                                app_state_entry->data);
      !r)
    return fail(transfer_error("Write transfer app state", request.app_state_path, r.error()));
  manifest.exported_at = std::to_string(now_millis());
  manifest.documents = std::move(documents);
  manifest.excluded.assign(std::begin(kExcluded), std::end(kExcluded));
  // Checked as any reader checks a manifest, on a thread of its own while
  // it is written out; the archive is compared with what was written.
  OrderedPool<Result<std::set<std::string>, NativeError>> manifest_checked(
      1, 1, 1, [&manifest](std::size_t) { return validate_manifest(manifest); });
  const std::string manifest_bytes = write_manifest_pretty(manifest);
  if (manifest_bytes.size() > kManifestLimit)
    return fail(NativeError::limit_reached("transfer manifests are limited to " + std::to_string(kManifestLimit) + " bytes"));
  VELMAR_TRY_VOID(checked_add_bytes(total, manifest_bytes.size()));
  auto manifest_entry = deflate_in_pieces(manifest_bytes);
  if (!manifest_entry) return fail(transfer_error("Add transfer manifest", std::nullopt, manifest_entry.error()));
  if (auto r = zip->add_deflated(kManifestEntry, manifest_entry->crc, manifest_bytes.size(), manifest_entry->data); !r)
    return fail(transfer_error("Write transfer manifest", std::nullopt, r.error()));
  if (auto r = zip->finish(); !r) return fail(transfer_error("Finalize transfer archive", temp->path(), r.error()));
  // Read back on a thread of its own while the archive is flushed and the
  // app state looked at again; its answer is taken after theirs, so a
  // failure among them still answers first.
  OrderedPool<Result<std::string, NativeError>> read_back(1, 1, 1, [&](std::size_t) {
    return check_written_archive(fd, temp->path(),
                                 WrittenArchive{manifest_bytes, request.portable_app_state_text, manifest.documents,
                                                [&manifest_checked] { return manifest_checked.next(); }, request.let_go});
  });
  if (::fsync(fd) != 0) return fail(NativeError::io_errno("Sync transfer archive", temp->path(), errno));

  VELMAR_TRY(std::string app_state_now, revision_for_file(request.app_state_path));
  if (app_state_now != app_state.revision)
    return fail(NativeError::revision_conflict(display_path(request.app_state_path), app_state_now));
  VELMAR_TRY(std::string archive_revision, read_back.next());
  VELMAR_TRY_VOID(
      publish_temporary(*temp, EntryAt{temp->dir_fd(), request.destination.name, destination}, Publish::NoReplace));
  sync_directory_fd_after_commit(temp->dir_fd(), parent, "Publish portable transfer archive");
  TransferExportReceipt receipt{display_path(destination), archive_revision, manifest.documents.size(),
                                 manifest.ghosts.size(), total, manifest.exported_at};
  // Every step that looked at these is done: they are freed off the answer's path.
  if (request.let_go)
    request.let_go(std::make_shared<std::tuple<TransferManifest, Result<std::vector<Addition>, NativeError>,
                                               std::optional<DocumentExporter>, std::vector<ResolvedPrecondition>>>(
        std::move(manifest), std::move(listed), std::move(exporter), std::move(resolved)));
  return receipt;
}

}  // namespace velmar::transfer
