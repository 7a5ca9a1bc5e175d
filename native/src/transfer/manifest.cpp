/*
 * Turns JSON text into transfer records and records back into JSON. Decoding goes through
 * `decode_text`, which opens a cursor, lets one reader fill one record and then checks that
 * nothing follows it; the page's parsed values are dumped to text first, so they meet the same
 * readers. Each reader hands `read_record` a shape and a callback that stores the member at a
 * given key position, so the key arrays, the masks and the callbacks must agree on order. Writing
 * builds a tree, except that the pretty form splices in a documents array written by hand. The
 * decoders check form; whether the values make sense together is left to the manifest checks.
 */
#include "transfer/manifest.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "support/json_dump.hpp"
#include "transfer/record_fields.hpp"

namespace velmar::transfer {

namespace {

// Upper bounds handed to the unsigned readers, one for each width of field the numbers end up in.
constexpr std::uint64_t kU32 = 0xFFFFFFFFull;
constexpr std::uint64_t kU64 = ~0ull;

// The position of a key here is the index `read_manifest` switches on and the bit `kManifestShape`
// sets. Inserting a key in the middle means renumbering both.
constexpr std::array<const char*, 11> kManifestKeys{"format", "formatVersion", "exportedAt", "sourceAppVersion",
                                                    "appStateArchivePath", "roots", "documents", "ghosts",
                                                    "hierarchy", "companions", "excluded"};
constexpr std::array<const char*, 3> kRootKeys{"id", "sourcePath", "archivePrefix"};
constexpr std::array<const char*, 6> kDocumentKeys{"sourcePath", "rootId", "relativePath",
                                                   "archivePath", "bytes", "sha256"};
// "reason" at position 4 is missing from the mask in `kGhostShape` although its field is no
// optional: `TransferGhost` gives it a default text. Positions 5 to 11 are missing too, and their
// fields are optionals.
constexpr std::array<const char*, 12> kGhostKeys{"id", "kind", "originalPath", "title", "reason",
                                                 "documentSourcePath", "documentArchivePath", "resourceId",
                                                 "rootId", "relativePath", "bytes", "modifiedAt"};
constexpr std::array<const char*, 5> kHierarchyKeys{"kind", "id", "rootId", "relativeDirectory", "projectId"};
constexpr std::array<const char*, 3> kCompanionKeys{"rootId", "ownerRelativePath", "relativeDirectory"};
constexpr std::array<const char*, 3> kMarkerKeys{"schemaVersion", "kind", "id"};
constexpr std::array<const char*, 2> kPreconditionKeys{"sourcePath", "sha256"};

// The order must follow `TransferGhostKind`, because the reader casts an index into this array to
// the enum and `ghost_kind_text` indexes it by the enum. Swapping two entries would compile and
// silently change what the kinds mean.
constexpr std::array<const char*, 3> kGhostKinds{"file", "app", "folder"};
// Tied to the order of `TransferHierarchyKind` in the same way as the ghost kinds.
constexpr std::array<const char*, 3> kHierarchyKinds{"project", "group", "disconnected_group"};
// No enum stands behind these; the marker keeps the matched text itself.
constexpr std::array<const char*, 2> kMarkerKinds{"project", "group"};

// Sets bit i for each key position i, so `bits({0, 2, 3})` is 1 + 4 + 8 = 13. The result has 32
// bits, so a position must stay below 32.
constexpr std::uint32_t bits(std::initializer_list<int> indexes) {
  std::uint32_t out = 0;
  for (int i : indexes) out |= 1u << i;
  return out;
}

// Positions 8 and 9, hierarchy and companions, are missing from the mask. That fits the writer,
// which leaves those two keys out when their lists are empty; adding them would make the manifests
// it writes without them unreadable.
const RecordShape kManifestShape{"TransferManifest", kManifestKeys, false, bits({0, 1, 2, 3, 4, 5, 6, 7, 10})};
const RecordShape kRootShape{"TransferSourceRoot", kRootKeys, false, bits({0, 1, 2})};
// Position 1, rootId, is left out because the field is an optional here. `validate_manifest` is
// stricter and refuses a document without a root.
const RecordShape kDocumentShape{"TransferDocument", kDocumentKeys, false, bits({0, 2, 3, 4, 5})};
const RecordShape kGhostShape{"TransferGhost", kGhostKeys, false, bits({0, 1, 2, 3})};
const RecordShape kHierarchyShape{"TransferHierarchyEntry", kHierarchyKeys, true, bits({0, 1, 2, 3})};
const RecordShape kCompanionShape{"TransferCompanion", kCompanionKeys, true, bits({0, 1, 2})};
const RecordShape kMarkerShape{"TransferLayoutMarker", kMarkerKeys, true, bits({0, 1, 2})};
const RecordShape kPreconditionShape{"TransferDocumentPrecondition", kPreconditionKeys, false, bits({0, 1})};

using Field = Result<Ok, std::string>;

// Shared by the manifest and the page's argument: the manifest asks for `Positional::Exact`, the
// argument for `Positional::MayEndEarly`. The callback picks the target field by key position, and
// the last branch takes position 2.
Result<TransferSourceRoot, std::string> read_root(JsonCursor& in, Positional positional) {
  TransferSourceRoot r;
  VELMAR_TRY_VOID(read_record(in, kRootShape, positional, [&](std::size_t i) -> Field {
    return read_text(in, i == 0 ? r.id : i == 1 ? r.source_path : r.archive_prefix);
  }));
  return r;
}

Result<TransferDocument, std::string> read_document(JsonCursor& in) {
  TransferDocument d;
  VELMAR_TRY_VOID(read_record(in, kDocumentShape, Positional::Exact, [&](std::size_t i) -> Field {
    switch (i) {
      case 0: return read_text(in, d.source_path);
      case 1: return read_optional_text(in, d.root_id);
      case 2: return read_text(in, d.relative_path);
      case 3: return read_text(in, d.archive_path);
      case 4: {
        // The macro assigns to the field on success and leaves the callback with the error
        // otherwise, so `d` is never returned with a size that failed to read.
        VELMAR_TRY(d.bytes, read_unsigned(in, kU64));
        return Ok{};
      }
      default: return read_text(in, d.sha256);
    }
  }));
  return d;
}

Result<TransferGhost, std::string> read_ghost(JsonCursor& in, Positional positional) {
  TransferGhost g;  // an absent reason keeps its default
  VELMAR_TRY_VOID(read_record(in, kGhostShape, positional, [&](std::size_t i) -> Field {
    switch (i) {
      case 0: return read_text(in, g.id);
      case 1: {
        // `read_variant` yields the position of the matched text in `kGhostKinds`, so "app" gives
        // 1, which the cast turns into `TransferGhostKind::App`.
        VELMAR_TRY(std::size_t kind, read_variant(in, kGhostKinds));
        g.kind = static_cast<TransferGhostKind>(kind);
        return Ok{};
      }
      case 2: return read_text(in, g.original_path);
      case 3: return read_text(in, g.title);
      case 4: return read_text(in, g.reason);
      case 5: return read_optional_text(in, g.document_source_path);
      case 6: return read_optional_text(in, g.document_archive_path);
      case 7: return read_optional_text(in, g.resource_id);
      case 8: return read_optional_text(in, g.root_id);
      case 9: return read_optional_text(in, g.relative_path);
      // `g.bytes` is itself an optional, so a size that was not given stays distinct from a size
      // of 0, and the writer can leave the key out again.
      case 10: return read_optional_unsigned(in, kU64, g.bytes);
      default: return read_optional_text(in, g.modified_at);
    }
  }));
  return g;
}

Result<TransferHierarchyEntry, std::string> read_hierarchy(JsonCursor& in) {
  TransferHierarchyEntry h;
  VELMAR_TRY_VOID(read_record(in, kHierarchyShape, Positional::Exact, [&](std::size_t i) -> Field {
    switch (i) {
      case 0: {
        // "disconnected_group" is at position 2 and so becomes `DisconnectedGroup`.
        VELMAR_TRY(std::size_t kind, read_variant(in, kHierarchyKinds));
        h.kind = static_cast<TransferHierarchyKind>(kind);
        return Ok{};
      }
      case 1: return read_text(in, h.id);
      case 2: return read_text(in, h.root_id);
      case 3: return read_text(in, h.relative_directory);
      default: return read_optional_text(in, h.project_id);
    }
  }));
  return h;
}

Result<TransferCompanion, std::string> read_companion(JsonCursor& in) {
  TransferCompanion c;
  VELMAR_TRY_VOID(read_record(in, kCompanionShape, Positional::Exact, [&](std::size_t i) -> Field {
    return read_text(in, i == 0 ? c.root_id : i == 1 ? c.owner_relative_path : c.relative_directory);
  }));
  return c;
}

// The records of an array appended to `out` as each is read.
template <class T, class Read>
Field read_records(JsonCursor& in, std::vector<T>& out, Read read) {
  return read_array(in, [&]() -> Field {
    // An item is appended after it was read in full. When a later one fails, the items already in
    // `out` go away with the unfinished manifest, whose reader returns the error instead.
    VELMAR_TRY(T item, read());
    out.push_back(std::move(item));
    return Ok{};
  });
}

Result<TransferManifest, std::string> read_manifest(JsonCursor& in) {
  TransferManifest m;
  VELMAR_TRY_VOID(read_record(in, kManifestShape, Positional::Exact, [&](std::size_t i) -> Field {
    switch (i) {
      case 0: return read_text(in, m.format);
      case 1: {
        VELMAR_TRY(std::uint64_t version, read_unsigned(in, kU32));
        // The cast relies on the kU32 bound passed above. Without a bound, 4294967298 would narrow
        // to 2 and look like a supported format version.
        m.format_version = static_cast<std::uint32_t>(version);
        return Ok{};
      }
      case 2: return read_text(in, m.exported_at);
      case 3: return read_text(in, m.source_app_version);
      case 4: return read_text(in, m.app_state_archive_path);
      // The lambda adds the positional mode, since `read_records` calls its reader without
      // arguments. Records inside a manifest use the exact form, unlike those sent by the page.
      case 5: return read_records(in, m.roots, [&] { return read_root(in, Positional::Exact); });
      case 6: return read_records(in, m.documents, [&] { return read_document(in); });
      case 7: return read_records(in, m.ghosts, [&] { return read_ghost(in, Positional::Exact); });
      case 8: return read_records(in, m.hierarchy, [&] { return read_hierarchy(in); });
      case 9: return read_records(in, m.companions, [&] { return read_companion(in); });
      default:
        // The excluded names are plain strings and not records, so they are read as array elements
        // here without a shape.
        return read_array(in, [&]() -> Field {
          std::string name;
          VELMAR_TRY_VOID(read_text(in, name));
          m.excluded.push_back(std::move(name));
          return Ok{};
        });
    }
  }));
  return m;
}

// One whole text holding one record and nothing else.
template <class Read>
auto decode_text(std::string_view text, Read read) -> decltype(read(std::declval<JsonCursor&>())) {
  VELMAR_TRY(JsonCursor in, JsonCursor::open_text(text));
  VELMAR_TRY(auto record, read(in));
  // Has to come after the record is read: it is what refuses text such as a complete object
  // followed by a second one, which the record reader alone would accept.
  VELMAR_TRY_VOID(in.finish());
  return record;
}

// The page's argument records arrive parsed; they are read as their text.
template <class Read>
auto decode_argument(const nlohmann::json& value, Read read) {
  // The dumped string is a temporary that lives until the end of this full expression, which
  // covers the whole decode. The records own their strings, so nothing returned points into it.
  return decode_text(lossy_dump(value), read);
}

Json root_json(const TransferSourceRoot& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["sourcePath"] = r.source_path;
  j["archivePrefix"] = r.archive_prefix;
  return j;
}

// `pretty_documents` writes these same members by hand in this same order. A member added or moved
// here must be changed there too, or the pretty and compact manifests drift apart.
Json document_json(const TransferDocument& d) {
  Json j = Json::object();
  j["sourcePath"] = d.source_path;
  // An absent root leaves the key out altogether; null is not written.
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
  j["kind"] = ghost_kind_text(g.kind);
  j["originalPath"] = g.original_path;
  j["title"] = g.title;
  j["reason"] = g.reason;
  // Writes the key if there is a value, so a ghost without a resource has no "resourceId" member.
  // A present but empty string is still written.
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

// Passing false for `with_documents` still writes the "documents" key, with an empty array, which
// `write_manifest_pretty` later finds and replaces. The key must therefore stay unconditional,
// unlike hierarchy and companions.
Json manifest_json(const TransferManifest& m, bool with_documents) {
  Json j = Json::object();
  j["format"] = m.format;
  j["formatVersion"] = m.format_version;
  j["exportedAt"] = m.exported_at;
  j["sourceAppVersion"] = m.source_app_version;
  j["appStateArchivePath"] = m.app_state_archive_path;
  j["roots"] = array_json(m.roots, root_json);
  j["documents"] = with_documents ? array_json(m.documents, document_json) : Json::array();
  j["ghosts"] = array_json(m.ghosts, ghost_json);
  if (!m.hierarchy.empty()) j["hierarchy"] = array_json(m.hierarchy, hierarchy_json);
  if (!m.companions.empty()) j["companions"] = array_json(m.companions, companion_json);
  j["excluded"] = m.excluded;
  return j;
}

// A text as the serializer writes it: most are plain ASCII and are copied.
void append_json_text(std::string& out, const std::string& text) {
  // Characters from 0x20 to 0x7F other than the quote and the backslash need no escaping. One
  // character outside that set, as in `a"b` or a name with an accent, sends the whole text to the
  // serializer, which adds the surrounding quotes itself. An empty text counts as plain and
  // becomes two quotes.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    out += lossy_dump(Json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The documents array as the serializer writes it two spaces deep: it is
// most of a large manifest, and building it as a tree first cost more than
// everything else in writing the manifest.
std::string pretty_documents(const std::vector<TransferDocument>& documents) {
  std::string out = "[";
  // A guess at the size of one entry that saves reallocations; longer entries still fit, as the
  // string grows.
  out.reserve(documents.size() * 400);
  // Six spaces, because the array sits in the top-level object at indent two, its objects at four
  // and their members at six.
  const auto member = [&out](const char* key) {
    out += "      \"";
    out += key;
    out += "\": ";
  };
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const TransferDocument& d = documents[i];
    // The comma belongs to the start of every entry after the first, so no trailing comma can
    // arise.
    out += i == 0 ? "\n    {\n" : ",\n    {\n";
    member("sourcePath");
    append_json_text(out, d.source_path);
    if (d.root_id) {
      out += ",\n";
      member("rootId");
      append_json_text(out, *d.root_id);
    }
    out += ",\n";
    member("relativePath");
    append_json_text(out, d.relative_path);
    out += ",\n";
    member("archivePath");
    append_json_text(out, d.archive_path);
    out += ",\n";
    member("bytes");
    out += std::to_string(d.bytes);
    out += ",\n";
    member("sha256");
    append_json_text(out, d.sha256);
    out += "\n    }";
  }
  // No documents gives `[]` on one line, as in the tree form; otherwise the bracket closes on its
  // own line at the indent of the "documents" key.
  out += documents.empty() ? "]" : "\n  ]";
  return out;
}

}  // namespace

// The reverse of the cast in `read_hierarchy`. The value is used as an index without a check, so
// it must be one of the enumerators.
const char* hierarchy_kind_text(TransferHierarchyKind kind) { return kHierarchyKinds[static_cast<std::size_t>(kind)]; }
const char* ghost_kind_text(TransferGhostKind kind) { return kGhostKinds[static_cast<std::size_t>(kind)]; }

Result<TransferManifest, std::string> decode_manifest(std::string_view bytes) { return decode_text(bytes, read_manifest); }

Result<TransferLayoutMarker, std::string> decode_layout_marker(std::string_view bytes) {
  return decode_text(bytes, [](JsonCursor& in) -> Result<TransferLayoutMarker, std::string> {
    TransferLayoutMarker marker;
    VELMAR_TRY_VOID(read_record(in, kMarkerShape, Positional::Exact, [&](std::size_t i) -> Field {
      if (i == 0) {
        VELMAR_TRY(std::uint64_t version, read_unsigned(in, kU32));
        marker.schema_version = static_cast<std::uint32_t>(version);
        return Ok{};
      }
      if (i == 1) {
        VELMAR_TRY(std::size_t kind, read_variant(in, kMarkerKinds));
        // Copies the spelling from the table, so a decoded marker's kind is one of the two texts
        // in `kMarkerKinds`.
        marker.kind = kMarkerKinds[kind];
        return Ok{};
      }
      return read_text(in, marker.id);
    }));
    return marker;
  });
}

Result<TransferSourceRoot, std::string> decode_source_root(const nlohmann::json& value) {
  return decode_argument(value, [](JsonCursor& in) { return read_root(in, Positional::MayEndEarly); });
}

// The page sends thousands of these, nearly always as an object of the two
// texts: that form is taken as it is, which is what the record's rules give
// it; any other form is read by those rules.
Result<TransferDocumentPrecondition, std::string> decode_precondition(const nlohmann::json& value) {
  // Two members of which both are found below means there are exactly these two keys. An object
  // with an extra key, a missing one or a value that is not text drops through to the record
  // reader, which then decides or words the error.
  if (value.is_object() && value.size() == 2) {
    auto path = value.find(kPreconditionKeys[0]), sha = value.find(kPreconditionKeys[1]);
    if (path != value.end() && sha != value.end() && path->is_string() && sha->is_string())
      return TransferDocumentPrecondition{path->get<std::string>(), sha->get<std::string>()};
  }
  return decode_argument(value, [](JsonCursor& in) -> Result<TransferDocumentPrecondition, std::string> {
    TransferDocumentPrecondition p;
    VELMAR_TRY_VOID(read_record(in, kPreconditionShape, Positional::MayEndEarly, [&](std::size_t i) -> Field {
      return read_text(in, i == 0 ? p.source_path : p.sha256);
    }));
    return p;
  });
}

Result<TransferGhost, std::string> decode_ghost(const nlohmann::json& value) {
  return decode_argument(value, [](JsonCursor& in) { return read_ghost(in, Positional::MayEndEarly); });
}

Json manifest_to_json(const TransferManifest& m) { return manifest_json(m, true); }

std::string write_manifest_pretty(const TransferManifest& manifest) {
  std::string text = lossy_dump(manifest_json(manifest, false), 2);
  // A text's line break is escaped, so this line is the documents member.
  constexpr std::string_view kEmpty = "\n  \"documents\": []";
  // The match ends in `[]`, so its start plus its length minus 2 is the opening bracket. With a
  // match at 100 and a length of 18, `at` is 116 and the two characters from there are replaced.
  // The search depends on an indent of two and on `manifest_json` always writing the key; nested
  // keys are indented deeper and cannot match.
  const std::size_t at = text.find(kEmpty) + kEmpty.size() - 2;
  text.replace(at, 2, pretty_documents(manifest.documents));
  return text;
}

std::string write_manifest_compact(const TransferManifest& manifest) {
  return lossy_dump(manifest_to_json(manifest));
}

}  // namespace velmar::transfer
