#include "transfer/manifest.hpp"

#include <array>

#include "transfer/record_fields.hpp"

namespace velmar::transfer {

namespace {

constexpr std::uint64_t kU32 = 0xFFFFFFFFull;
constexpr std::uint64_t kU64 = ~0ull;

constexpr std::array<const char*, 11> kManifestKeys{"format", "formatVersion", "exportedAt", "sourceAppVersion",
                                                    "appStateArchivePath", "roots", "documents", "ghosts",
                                                    "hierarchy", "companions", "excluded"};
constexpr std::array<const char*, 3> kRootKeys{"id", "sourcePath", "archivePrefix"};
constexpr std::array<const char*, 6> kDocumentKeys{"sourcePath", "rootId", "relativePath",
                                                   "archivePath", "bytes", "sha256"};
constexpr std::array<const char*, 12> kGhostKeys{"id", "kind", "originalPath", "title", "reason",
                                                 "documentSourcePath", "documentArchivePath", "resourceId",
                                                 "rootId", "relativePath", "bytes", "modifiedAt"};
constexpr std::array<const char*, 5> kHierarchyKeys{"kind", "id", "rootId", "relativeDirectory", "projectId"};
constexpr std::array<const char*, 3> kCompanionKeys{"rootId", "ownerRelativePath", "relativeDirectory"};
constexpr std::array<const char*, 3> kMarkerKeys{"schemaVersion", "kind", "id"};
constexpr std::array<const char*, 2> kPreconditionKeys{"sourcePath", "sha256"};

constexpr std::array<const char*, 3> kGhostKinds{"file", "app", "folder"};
constexpr std::array<const char*, 3> kHierarchyKinds{"project", "group", "disconnected_group"};
constexpr std::array<const char*, 2> kMarkerKinds{"project", "group"};

const RecordShape kManifestShape{"TransferManifest", kManifestKeys, false};
const RecordShape kRootShape{"TransferSourceRoot", kRootKeys, false};
const RecordShape kDocumentShape{"TransferDocument", kDocumentKeys, false};
const RecordShape kGhostShape{"TransferGhost", kGhostKeys, false};
const RecordShape kHierarchyShape{"TransferHierarchyEntry", kHierarchyKeys, true};
const RecordShape kCompanionShape{"TransferCompanion", kCompanionKeys, true};
const RecordShape kMarkerShape{"TransferLayoutMarker", kMarkerKeys, true};
const RecordShape kPreconditionShape{"TransferDocumentPrecondition", kPreconditionKeys, false};

template <class T, class Decode>
Result<std::vector<T>, std::string> decode_array(const Json& array, Decode decode) {
  std::vector<T> out;
  for (const Json& element : array) {
    VELMAR_TRY(T item, decode(element));
    out.push_back(std::move(item));
  }
  return out;
}

Result<TransferSourceRoot, std::string> root_from(const Json& value, Positional positional = Positional::Exact) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kRootShape, positional));
  TransferSourceRoot r;
  VELMAR_TRY(r.id, f.text(0));
  VELMAR_TRY(r.source_path, f.text(1));
  VELMAR_TRY(r.archive_prefix, f.text(2));
  return r;
}

Result<TransferDocument, std::string> document_from(const Json& value) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kDocumentShape));
  TransferDocument d;
  VELMAR_TRY(d.source_path, f.text(0));
  VELMAR_TRY(d.root_id, f.optional_text(1));
  VELMAR_TRY(d.relative_path, f.text(2));
  VELMAR_TRY(d.archive_path, f.text(3));
  VELMAR_TRY(d.bytes, f.unsigned_int(4, kU64));
  VELMAR_TRY(d.sha256, f.text(5));
  return d;
}

Result<TransferGhost, std::string> ghost_from(const Json& value, Positional positional = Positional::Exact) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kGhostShape, positional));
  TransferGhost g;
  VELMAR_TRY(g.id, f.text(0));
  VELMAR_TRY(std::size_t kind, f.variant(1, kGhostKinds));
  g.kind = static_cast<TransferGhostKind>(kind);
  VELMAR_TRY(g.original_path, f.text(2));
  VELMAR_TRY(g.title, f.text(3));
  if (f.present(4)) {
    VELMAR_TRY(g.reason, f.text(4));
  }
  VELMAR_TRY(g.document_source_path, f.optional_text(5));
  VELMAR_TRY(g.document_archive_path, f.optional_text(6));
  VELMAR_TRY(g.resource_id, f.optional_text(7));
  VELMAR_TRY(g.root_id, f.optional_text(8));
  VELMAR_TRY(g.relative_path, f.optional_text(9));
  VELMAR_TRY(g.bytes, f.optional_unsigned(10, kU64));
  VELMAR_TRY(g.modified_at, f.optional_text(11));
  return g;
}

Result<TransferHierarchyEntry, std::string> hierarchy_from(const Json& value) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kHierarchyShape));
  TransferHierarchyEntry h;
  VELMAR_TRY(std::size_t kind, f.variant(0, kHierarchyKinds));
  h.kind = static_cast<TransferHierarchyKind>(kind);
  VELMAR_TRY(h.id, f.text(1));
  VELMAR_TRY(h.root_id, f.text(2));
  VELMAR_TRY(h.relative_directory, f.text(3));
  VELMAR_TRY(h.project_id, f.optional_text(4));
  return h;
}

Result<TransferCompanion, std::string> companion_from(const Json& value) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kCompanionShape));
  TransferCompanion c;
  VELMAR_TRY(c.root_id, f.text(0));
  VELMAR_TRY(c.owner_relative_path, f.text(1));
  VELMAR_TRY(c.relative_directory, f.text(2));
  return c;
}

Result<TransferManifest, std::string> manifest_from(const Json& value) {
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kManifestShape));
  TransferManifest m;
  VELMAR_TRY(m.format, f.text(0));
  VELMAR_TRY(std::uint64_t version, f.unsigned_int(1, kU32));
  m.format_version = static_cast<std::uint32_t>(version);
  VELMAR_TRY(m.exported_at, f.text(2));
  VELMAR_TRY(m.source_app_version, f.text(3));
  VELMAR_TRY(m.app_state_archive_path, f.text(4));
  VELMAR_TRY_VOID(f.require_array(5));
  VELMAR_TRY(m.roots, decode_array<TransferSourceRoot>(f.array(5), [](const Json& v) { return root_from(v); }));
  VELMAR_TRY_VOID(f.require_array(6));
  VELMAR_TRY(m.documents, decode_array<TransferDocument>(f.array(6), document_from));
  VELMAR_TRY_VOID(f.require_array(7));
  VELMAR_TRY(m.ghosts, decode_array<TransferGhost>(f.array(7), [](const Json& v) { return ghost_from(v); }));
  if (f.present(8)) {
    VELMAR_TRY_VOID(f.require_array(8));
    VELMAR_TRY(m.hierarchy, decode_array<TransferHierarchyEntry>(f.array(8), hierarchy_from));
  }
  if (f.present(9)) {
    VELMAR_TRY_VOID(f.require_array(9));
    VELMAR_TRY(m.companions, decode_array<TransferCompanion>(f.array(9), companion_from));
  }
  VELMAR_TRY_VOID(f.require_array(10));
  VELMAR_TRY(m.excluded, decode_array<std::string>(f.array(10), json_text));
  return m;
}

Json root_json(const TransferSourceRoot& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["sourcePath"] = r.source_path;
  j["archivePrefix"] = r.archive_prefix;
  return j;
}

Json document_json(const TransferDocument& d) {
  Json j = Json::object();
  j["sourcePath"] = d.source_path;
  if (d.root_id) j["rootId"] = *d.root_id;
  j["relativePath"] = d.relative_path;
  j["archivePath"] = d.archive_path;
  j["bytes"] = d.bytes;
  j["sha256"] = d.sha256;
  return j;
}

Json ghost_json(const TransferGhost& g) {
  Json j = Json::object();
  j["id"] = g.id;
  j["kind"] = kGhostKinds[static_cast<std::size_t>(g.kind)];
  j["originalPath"] = g.original_path;
  j["title"] = g.title;
  j["reason"] = g.reason;
  auto optional = [&j](const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
  };
  optional("documentSourcePath", g.document_source_path);
  optional("documentArchivePath", g.document_archive_path);
  optional("resourceId", g.resource_id);
  optional("rootId", g.root_id);
  optional("relativePath", g.relative_path);
  if (g.bytes) j["bytes"] = *g.bytes;
  optional("modifiedAt", g.modified_at);
  return j;
}

Json hierarchy_json(const TransferHierarchyEntry& h) {
  Json j = Json::object();
  j["kind"] = hierarchy_kind_text(h.kind);
  j["id"] = h.id;
  j["rootId"] = h.root_id;
  j["relativeDirectory"] = h.relative_directory;
  if (h.project_id) j["projectId"] = *h.project_id;
  return j;
}

Json companion_json(const TransferCompanion& c) {
  Json j = Json::object();
  j["rootId"] = c.root_id;
  j["ownerRelativePath"] = c.owner_relative_path;
  j["relativeDirectory"] = c.relative_directory;
  return j;
}

template <class T, class Write>
Json array_json(const std::vector<T>& items, Write write) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(write(item));
  return out;
}

}  // namespace

const char* hierarchy_kind_text(TransferHierarchyKind kind) { return kHierarchyKinds[static_cast<std::size_t>(kind)]; }

Result<TransferManifest, std::string> decode_manifest(std::string_view bytes) {
  VELMAR_TRY(Json value, parse_keeping_duplicates(bytes));
  return manifest_from(value);
}

Result<TransferLayoutMarker, std::string> decode_layout_marker(std::string_view bytes) {
  VELMAR_TRY(Json value, parse_keeping_duplicates(bytes));
  VELMAR_TRY(RecordFields f, RecordFields::of(value, kMarkerShape));
  TransferLayoutMarker marker;
  VELMAR_TRY(std::uint64_t version, f.unsigned_int(0, kU32));
  marker.schema_version = static_cast<std::uint32_t>(version);
  VELMAR_TRY(std::size_t kind, f.variant(1, kMarkerKinds));
  marker.kind = kMarkerKinds[kind];
  VELMAR_TRY(marker.id, f.text(2));
  return marker;
}

Result<TransferSourceRoot, std::string> decode_source_root(const nlohmann::json& value) {
  return root_from(Json(value), Positional::MayEndEarly);
}

Result<TransferDocumentPrecondition, std::string> decode_precondition(const nlohmann::json& value) {
  const Json copy(value);
  VELMAR_TRY(RecordFields f, RecordFields::of(copy, kPreconditionShape, Positional::MayEndEarly));
  TransferDocumentPrecondition p;
  VELMAR_TRY(p.source_path, f.text(0));
  VELMAR_TRY(p.sha256, f.text(1));
  return p;
}

Result<TransferGhost, std::string> decode_ghost(const nlohmann::json& value) {
  return ghost_from(Json(value), Positional::MayEndEarly);
}

Json manifest_to_json(const TransferManifest& m) {
  Json j = Json::object();
  j["format"] = m.format;
  j["formatVersion"] = m.format_version;
  j["exportedAt"] = m.exported_at;
  j["sourceAppVersion"] = m.source_app_version;
  j["appStateArchivePath"] = m.app_state_archive_path;
  j["roots"] = array_json(m.roots, root_json);
  j["documents"] = array_json(m.documents, document_json);
  j["ghosts"] = array_json(m.ghosts, ghost_json);
  if (!m.hierarchy.empty()) j["hierarchy"] = array_json(m.hierarchy, hierarchy_json);
  if (!m.companions.empty()) j["companions"] = array_json(m.companions, companion_json);
  j["excluded"] = m.excluded;
  return j;
}

std::string write_manifest_pretty(const TransferManifest& manifest) {
  return manifest_to_json(manifest).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string write_manifest_compact(const TransferManifest& manifest) {
  return manifest_to_json(manifest).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velmar::transfer
