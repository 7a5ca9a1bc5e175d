/*
 * Writes and reads the small JSON marker that gives a layout folder its kind and id. Reading opens
 * the folder, then the marker relative to that descriptor, and checks file type, size, JSON shape,
 * schema version, kind and id in that order. The first check that fails adds one issue to the
 * caller's list and ends the read. The result therefore tells apart no marker, a marker that is
 * present but unusable, and a valid one. The id rule is the same for writing and reading.
 */
#include "project_layout/layout_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "project_layout/layout_text.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/strict_json.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

// These words are stored in marker files and read back by kind_from_json, so the two must change
// together.
const char* kind_json(LayoutMarkerKind kind) { return kind == LayoutMarkerKind::Project ? "project" : "group"; }
const char* kind_display_name(LayoutMarkerKind kind) {
  return kind == LayoutMarkerKind::Project ? "Project" : "Group";
}
// The name on disk also states the kind, and read_marker_at refuses a marker whose content
// disagrees with it. Markers under a changed name would no longer be found.
const char* marker_file_name(LayoutMarkerKind kind) {
  return kind == LayoutMarkerKind::Project ? ".velmar-project.json" : ".velmar-group.json";
}
LayoutMarkerKind other_kind(LayoutMarkerKind kind) {
  return kind == LayoutMarkerKind::Project ? LayoutMarkerKind::Group : LayoutMarkerKind::Project;
}

// The switch has no default, so a code added to the enum without a case here comes out as an empty
// string.
const char* issue_code_name(MarkerIssueCode code) {
  switch (code) {
    case MarkerIssueCode::ConflictingMarkers: return "conflicting_markers";
    case MarkerIssueCode::DuplicateIdentity: return "duplicate_identity";
    case MarkerIssueCode::InvalidIdentity: return "invalid_identity";
    case MarkerIssueCode::InvalidNesting: return "invalid_nesting";
    case MarkerIssueCode::MalformedMarker: return "malformed_marker";
    case MarkerIssueCode::MarkerKindMismatch: return "marker_kind_mismatch";
    case MarkerIssueCode::MarkerTooLarge: return "marker_too_large";
    case MarkerIssueCode::MarkerUnreadable: return "marker_unreadable";
    case MarkerIssueCode::NonRegularMarker: return "non_regular_marker";
    case MarkerIssueCode::SymbolicLayoutEntry: return "symbolic_layout_entry";
    case MarkerIssueCode::UnmanagedProjectEntry: return "unmanaged_project_entry";
    case MarkerIssueCode::UnsupportedMarkerVersion: return "unsupported_marker_version";
    case MarkerIssueCode::WrongSuffix: return "wrong_suffix";
  }
  return "";
}

Json to_json(const MarkerIssue& issue) {
  Json j = {{"code", issue_code_name(issue.code)}, {"path", issue.path}};
  // Absent values are left out of the object instead of being written as null.
  if (issue.marker_path) j["markerPath"] = *issue.marker_path;
  if (issue.id) j["id"] = *issue.id;
  j["message"] = issue.message;
  return j;
}

// Paths are turned into display text here, so an issue is meant for showing and not for opening
// files.
MarkerIssue issue(MarkerIssueCode code, const fs::path& directory, const std::optional<fs::path>& marker_path,
                  std::optional<std::string> id, std::string message) {
  return MarkerIssue{code, display_path(directory),
                     marker_path ? std::optional(display_path(*marker_path)) : std::nullopt, std::move(id),
                     std::move(message)};
}

Result<Ok, NativeError> validate_id(std::string_view id) {
  // The limit of 512 counts bytes, so an id of 200 three-byte characters is too long at 600.
  if (id.empty() || id.size() > 512 || !is_valid_utf8(id) || has_edge_white_space(id) || has_control_character(id))
    return fail(NativeError::invalid("Layout identity is invalid"));
  return Ok{};
}

Result<std::string, NativeError> marker_bytes(LayoutMarkerKind kind, std::string_view id) {
  // Refusing a bad id first means that no marker is produced which read_marker_at would later
  // reject for its identity.
  VELMAR_TRY_VOID(validate_id(id));
  Json j = {{"schemaVersion", 1}, {"kind", kind_json(kind)}, {"id", std::string(id)}};
  try {
    return j.dump(2) + "\n";
  } catch (const std::exception& e) {
    return fail(NativeError::invalid(std::string("Serialize layout marker: ") + e.what()));
  }
}

namespace {

// The comparison is exact, so "Project" with a capital is no kind.
std::optional<LayoutMarkerKind> kind_from_json(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  if (v == "project") return LayoutMarkerKind::Project;
  if (v == "group") return LayoutMarkerKind::Group;
  return std::nullopt;
}

// The object form with exactly its three keys, or the same three values as
// an array in that order.
Result<LayoutMarker, std::string> parse_marker(std::string_view bytes) {
  VELMAR_TRY(Json doc, parse_strict_json(bytes));
  const Json *version, *kind, *id;
  if (doc.is_object()) {
    // Three members together with the three known names leave no room for an unknown key, so an
    // extra field makes the marker malformed.
    if (doc.size() != 3 || !doc.contains("schemaVersion") || !doc.contains("kind") || !doc.contains("id"))
      return fail(std::string("a layout marker holds exactly `schemaVersion`, `kind` and `id`"));
    version = &doc["schemaVersion"], kind = &doc["kind"], id = &doc["id"];
  } else if (doc.is_array() && doc.size() == 3) {
    version = &doc[0], kind = &doc[1], id = &doc[2];
  } else {
    return fail(std::string("a layout marker is one JSON object"));
  }
  // Only the range is checked here. A version of 2 passes and is refused later with its own issue
  // code, while -1 or "1" makes the marker malformed.
  auto v = json_unsigned(*version, UINT32_MAX);
  if (!v) return fail(std::string("`schemaVersion` is not an unsigned 32-bit integer"));
  auto k = kind_from_json(*kind);
  if (!k) return fail(std::string("`kind` is neither \"project\" nor \"group\""));
  if (!id->is_string()) return fail(std::string("`id` is not a string"));
  return LayoutMarker{static_cast<std::uint32_t>(*v), *k, id->get<std::string>()};
}

// Reads at most `limit` bytes; errno on failure.
int read_up_to(int fd, std::size_t limit, std::string& out) {
  // The buffer is sized to the limit up front and cut back to what arrived. A read may return less
  // than was asked for, so the loop runs until the limit or the end of the file, and a signal only
  // repeats the call. Reaching the end early is not an error. After a failure the buffer keeps its
  // full size and its content must not be used.
  out.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, out.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return 0;
}

const std::string kTooLarge = "Layout markers are limited to " + std::to_string(kMarkerSizeLimit) + " bytes";

}  // namespace

MarkerRead read_marker(const fs::path& directory, LayoutMarkerKind kind, std::vector<MarkerIssue>& issues) {
  auto dir = open_without_links(directory, O_RDONLY | O_DIRECTORY);
  if (!dir) {
    // A folder that does not exist counts as one without a marker and raises no issue. Any other
    // failure to open it does, since a marker might be there.
    if (dir.error() == ENOENT) return MarkerRead{};
    issues.push_back(issue(MarkerIssueCode::MarkerUnreadable, directory, directory / marker_file_name(kind),
                           std::nullopt, "Could not inspect marker: " + os_error_text(dir.error())));
    return MarkerRead{true, std::nullopt};
  }
  return read_marker_at(dir->get(), directory, kind, issues);
}

// The descriptor is borrowed from the caller and stays open. `directory` is used only to word the
// issues; the file itself is reached through `dir`.
MarkerRead read_marker_at(int dir, const fs::path& directory, LayoutMarkerKind kind, std::vector<MarkerIssue>& issues) {
  // The marker's path is built only for an issue: most folders have none.
  const char* name = marker_file_name(kind);
  // Adds the issue and returns the value for a marker that is present but unusable, so each
  // refusal below is a single return.
  auto report = [&](MarkerIssueCode code, std::string message, std::optional<std::string> id = std::nullopt) {
    issues.push_back(issue(code, directory, directory / name, std::move(id), std::move(message)));
    return MarkerRead{true, std::nullopt};
  };

  // One open and one stat of what was opened: O_NOFOLLOW refuses a link,
  // O_NONBLOCK keeps a pipe from blocking, and the kind and size are checked
  // on the descriptor that is read. Only an entry that cannot be opened is
  // looked up again, to tell what it is.
  UniqueFd file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // Saved at once because the fstatat below may overwrite errno, and the message further down
  // needs the reason the open failed.
  const int open_err = file ? 0 : errno;
  struct stat st{};
  if (!file) {
    if (open_err == ENOENT) return MarkerRead{};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // The entry disappeared between the two calls, which counts as having no marker.
      if (errno == ENOENT) return MarkerRead{};
      return report(MarkerIssueCode::MarkerUnreadable, "Could not inspect marker: " + os_error_text(errno));
    }
  } else if (::fstat(file.get(), &st) != 0) {
    return report(MarkerIssueCode::MarkerUnreadable, "Could not inspect marker: " + os_error_text(errno));
  }
  // For an entry that could not be opened, the type comes from the lookup by name. A symbolic link
  // therefore ends here as a non-regular marker and not as an unreadable one.
  if (!S_ISREG(st.st_mode)) return report(MarkerIssueCode::NonRegularMarker, "Layout markers must be regular files");
  if (static_cast<std::uint64_t>(st.st_size) > kMarkerSizeLimit) return report(MarkerIssueCode::MarkerTooLarge, kTooLarge);
  // What is left without a descriptor is a regular file within the size limit, so the saved open
  // error is the best explanation.
  if (!file)
    return report(MarkerIssueCode::MarkerUnreadable,
                  "Could not open marker: " + NativeError::io_errno("Open file", directory / name, open_err).text());

  std::string bytes;
  // One byte over the limit tells a file that grew since the stat.
  if (int err = read_up_to(file.get(), kMarkerSizeLimit + 1, bytes))
    return report(MarkerIssueCode::MarkerUnreadable, "Could not read marker: " + os_error_text(err));
  // A file of exactly the limit passes. One more byte can only be here if the file grew after its
  // size was checked.
  if (bytes.size() > kMarkerSizeLimit) return report(MarkerIssueCode::MarkerTooLarge, kTooLarge);

  auto parsed = parse_marker(bytes);
  if (!parsed)
    return report(MarkerIssueCode::MalformedMarker, "Layout marker is not valid identity JSON: " + parsed.error());
  LayoutMarker m = std::move(parsed).value();
  // The version is judged before the kind and the id, so a marker of another schema is reported as
  // unsupported even if those are wrong too. From here on the issues carry the id that was read,
  // even one that fails validation.
  if (m.schema_version != 1)
    return report(MarkerIssueCode::UnsupportedMarkerVersion,
                  "Layout marker schema " + std::to_string(m.schema_version) + " is not supported", m.id);
  if (m.kind != kind)
    return report(MarkerIssueCode::MarkerKindMismatch, "Layout marker kind does not match its file name", m.id);
  if (!validate_id(m.id)) return report(MarkerIssueCode::InvalidIdentity, "Layout marker identity is invalid", m.id);
  return MarkerRead{true, std::move(m)};
}

// Hands back the raw content without parsing it, so a caller gets the bytes as stored and not a
// re-serialized form. Failures are returned as errors here and not collected as issues, and a
// missing marker gets no special treatment.
Result<std::string, NativeError> read_exact_marker_bytes(const fs::path& marker_path) {
  VELMAR_TRY(UniqueFd file, open_layout_file(marker_path));
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return fail(NativeError::io_errno("Inspect layout marker", marker_path, errno));
  if (static_cast<std::uint64_t>(st.st_size) > kMarkerSizeLimit)
    return fail(NativeError::limit_reached("layout markers are limited to " + std::to_string(kMarkerSizeLimit) + " bytes"));
  std::string bytes;
  if (int err = read_up_to(file.get(), kMarkerSizeLimit + 1, bytes))
    return fail(NativeError::io_errno("Read layout marker", marker_path, err));
  return bytes;
}

}  // namespace velmar::project_layout
