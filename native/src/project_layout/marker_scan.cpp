/*
 * Walks a root folder depth first, gathers the layout markers it finds as candidates, then sorts
 * those into listed Projects, listed Groups and issues. Checks on nesting, names and duplicates
 * wait until the walk is over, since a duplicate can turn up anywhere, and Projects are settled
 * before the Groups that may sit inside them. A misplaced, misnamed, conflicting or duplicated
 * marker becomes an issue and the scan goes on, while a folder that cannot be opened or listed, or
 * an exceeded limit, ends it without a partial result.
 */
#include "project_layout/marker_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using K = LayoutMarkerKind;

Json to_json(const ProjectMarkerEntry& e) {
  return {{"id", e.id}, {"folderPath", e.folder_path}, {"entryToken", e.entry_token}};
}

Json to_json(const GroupMarkerEntry& e) {
  return {{"id", e.id}, {"folderPath", e.folder_path}, {"entryToken", e.entry_token},
          {"projectId", e.project_id ? Json(*e.project_id) : Json(nullptr)}};
}

Json to_json(const MarkerScan& scan) {
  Json projects = Json::array(), groups = Json::array(), issues = Json::array();
  for (const auto& p : scan.projects) projects.push_back(to_json(p));
  for (const auto& g : scan.groups) groups.push_back(to_json(g));
  for (const auto& i : scan.issues) issues.push_back(to_json(i));
  return {{"rootPath", scan.root_path}, {"rootEntryToken", scan.root_entry_token}, {"projects", std::move(projects)},
          {"groups", std::move(groups)}, {"issues", std::move(issues)}};
}

// The length test must come before substr: for "app" the start, 3 - 4, would wrap as std::size_t
// and substr would throw. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a non-ASCII char can have.
bool is_app_bundle(std::string_view name, std::size_t depth, bool is_directory) {
  if (depth < 1 || !is_directory || name.size() < 4 || !is_valid_utf8(name)) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".app";
}

namespace {

struct Candidate {
  LayoutMarker marker;
  fs::path directory;
  struct stat folder;  // of the walked descriptor, for the entry token
};

NativeError walk_error(const fs::path& path, int err) {
  return NativeError::io_message("Scan project-layout markers", display_path(path), os_error_text(err));
}

// The depth-first walk. Directories are opened relative to their parent
// with O_NOFOLLOW, so a folder swapped for a link mid-walk is never entered.
class Walk {
 public:
  std::vector<MarkerIssue> issues;
  std::vector<Candidate> candidates;
  // Native paths of folders holding both marker kinds. Their candidates stay in the list, so their
  // identities still count as taken, but neither is listed as a Project or Group.
  std::unordered_set<std::string> conflicts;

  // Takes ownership of `fd`, an open directory already admitted.
  Result<Ok, NativeError> directory(int fd, const fs::path& path, std::size_t depth) {
    // Markers are read while this function still owns the bare descriptor, so the failure paths
    // here close it by hand. Once fdopendir succeeds the DIR owns it and Closer releases it on
    // each way out; a ::close added further down would close it twice.
    if (auto read = read_markers(fd, path); !read) {
      ::close(fd);
      return read;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      int err = errno;
      ::close(fd);
      return fail(walk_error(path, err));
    }
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{dir};
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart.
      // Without this reset, a value left by work on the previous child would read as a failure.
      errno = 0;
      dirent* ent = ::readdir(dir);
      if (!ent) {
        if (errno) return fail(walk_error(path, errno));
        return Ok{};
      }
      std::string_view name = ent->d_name;
      if (name == "." || name == "..") continue;
      VELMAR_TRY_VOID(child(::dirfd(dir), ent, path, depth + 1));
    }
  }

  // Counts one entry against the limits.
  Result<Ok, NativeError> admit(std::size_t depth) {
    // The test precedes the increment, so the 100000th entry passes and the 100001st fails. The
    // root is admitted first, at depth 0, which leaves 99999 for what lies below it. Depth 64 is
    // still allowed, but a plain file at depth 65 already fails the scan.
    if (seen_ >= kScanEntryLimit)
      return fail(NativeError::limit_reached("project-layout scans are limited to " + std::to_string(kScanEntryLimit) +
                                             " filesystem entries"));
    if (depth > kScanDepthLimit)
      return fail(NativeError::limit_reached("project-layout scans are limited to " + std::to_string(kScanDepthLimit) +
                                             " levels"));
    ++seen_;
    return Ok{};
  }

 private:
  std::size_t seen_ = 0;

  // The entry's path is built only where it is used: most entries are
  // plain files.
  Result<Ok, NativeError> child(int parent_fd, const dirent* ent, const fs::path& parent, std::size_t depth) {
    unsigned type = ent->d_type;
    // Some file systems leave d_type unset, so the type is looked up without following links.
    // Whatever is neither a folder nor a link counts as a regular file, since the code below tells
    // only folders and links apart.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(parent_fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(walk_error(parent / ent->d_name, errno));
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    // Bundles are skipped before admit, so neither the bundle nor its contents use up the entry
    // limit, and markers inside one are not seen.
    if (type == DT_DIR && is_app_bundle(ent->d_name, depth, true)) return Ok{};
    VELMAR_TRY_VOID(admit(depth));
    if (type == DT_DIR) {
      const fs::path path = parent / ent->d_name;
      int fd = ::openat(parent_fd, ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return fail(walk_error(path, errno));
      return directory(fd, path, depth);
    }
    if (type == DT_LNK && has_any_layout_suffix(lossy_utf8(ent->d_name)))
      issues.push_back(issue(MarkerIssueCode::SymbolicLayoutEntry, parent / ent->d_name, std::nullopt, std::nullopt,
                             "Symbolic links cannot be Projects or Groups"));
    return Ok{};
  }

  // Read through the folder's own descriptor: the name may already lead
  // somewhere else.
  Result<Ok, NativeError> read_markers(int fd, const fs::path& dir) {
    auto project = read_marker_at(fd, dir, K::Project, issues);
    auto group = read_marker_at(fd, dir, K::Group, issues);
    // The conflict is judged on `present`, not on `marker`, so it is reported even when one or
    // both files give no usable marker.
    if (project.present && group.present) {
      issues.push_back(issue(MarkerIssueCode::ConflictingMarkers, dir, std::nullopt, std::nullopt,
                             "A directory cannot carry both Project and Group markers"));
      conflicts.insert(dir.native());
    }
    if (!project.marker && !group.marker) return Ok{};
    // The folder's token comes from the descriptor walked, not its name.
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail(NativeError::io_errno("Inspect entry", dir, errno));
    if (project.marker) candidates.push_back({*project.marker, dir, st});
    if (group.marker) candidates.push_back({*group.marker, dir, st});
    return Ok{};
  }
};

bool valid_folder_name(const fs::path& dir, K kind) {
  const std::string name = dir.filename().native();
  return is_valid_utf8(name) && validate_folder_name(name, kind).ok();
}

MarkerIssue candidate_issue(MarkerIssueCode code, const Candidate& c, std::string message) {
  return issue(code, c.directory, c.directory / marker_file_name(c.marker.kind), c.marker.id, std::move(message));
}

}  // namespace

Result<MarkerScan, NativeError> scan_unlocked(const fs::path& root) {
  Walk walk;
  VELMAR_TRY_VOID(walk.admit(0));
  auto opened = open_without_links(root, O_RDONLY | O_DIRECTORY);
  if (!opened) return fail(walk_error(root, opened.error()));
  // The walk takes ownership of the descriptor it is given.
  int fd = ::fcntl(opened->get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(walk_error(root, errno));
  VELMAR_TRY_VOID(walk.directory(fd, root, 0));

  MarkerScan scan;
  // Conflicting, misplaced and misnamed folders count too, so a copy that could not be listed
  // itself still makes the identity ambiguous. With one id in a well-placed Project folder and in
  // a copy two levels down, both get DuplicateIdentity and neither is listed.
  for (const auto& c : walk.candidates) scan.identities[{c.marker.kind, c.marker.id}].push_back(c.directory);
  for (const auto& [key, dirs] : scan.identities) {
    if (dirs.size() < 2) continue;
    for (const auto& dir : dirs)
      walk.issues.push_back(issue(MarkerIssueCode::DuplicateIdentity, dir, dir / marker_file_name(key.first),
                                  key.second, "The same layout identity appears in more than one directory"));
  }
  // Each candidate was entered into identities above, so operator[] finds its key and adds none.
  auto unique = [&](const Candidate& c) { return scan.identities[{c.marker.kind, c.marker.id}].size() == 1; };
  auto conflicting = [&](const Candidate& c) { return walk.conflicts.contains(c.directory.native()); };

  std::unordered_map<std::string, std::string> project_ids;  // listed folder → identity
  for (const auto& c : walk.candidates) {
    if (c.marker.kind != K::Project || conflicting(c)) continue;
    if (!paths_equal(c.directory.parent_path().native(), root.native())) {
      walk.issues.push_back(candidate_issue(MarkerIssueCode::InvalidNesting, c,
                                            "Projects must be direct children of the Velmar root"));
      continue;
    }
    if (!valid_folder_name(c.directory, K::Project)) {
      walk.issues.push_back(candidate_issue(MarkerIssueCode::WrongSuffix, c,
                                            "Project folders must end with \" -- Project\" or \" \xE2\x80\x94 Project\""));
      continue;
    }
    // No issue is added because the DuplicateIdentity loop has already reported this folder. It
    // also stays out of project_ids, so Groups inside it end up as InvalidNesting.
    if (!unique(c)) continue;
    scan.projects.push_back({c.marker.id, display_path(c.directory), entry_token_for_metadata(c.folder)});
    project_ids[c.directory.native()] = c.marker.id;
  }

  for (const auto& c : walk.candidates) {
    if (c.marker.kind != K::Group || conflicting(c)) continue;
    if (!valid_folder_name(c.directory, K::Group)) {
      walk.issues.push_back(candidate_issue(
          MarkerIssueCode::WrongSuffix, c,
          "Group folders must end with \" -- Folder\", \" \xE2\x80\x94 Folder\", \" -- Group\" or \" \xE2\x80\x94 Group\""));
      continue;
    }
    const fs::path parent = c.directory.parent_path();
    std::optional<std::string> project_id;
    if (!paths_equal(parent.native(), root.native())) {
      auto owner = project_ids.find(parent.native());
      // project_ids holds listed Projects alone, so a Group inside a misnamed, conflicting or
      // duplicated Project fails here, as does one nested in another Group.
      if (owner == project_ids.end()) {
        walk.issues.push_back(candidate_issue(MarkerIssueCode::InvalidNesting, c,
                                              "Groups must be direct children of the Velmar root or one valid Project"));
        continue;
      }
      project_id = owner->second;
    }
    if (!unique(c)) continue;
    scan.groups.push_back({c.marker.id, display_path(c.directory), entry_token_for_metadata(c.folder), std::move(project_id)});
  }

  auto by_folder = [](const auto& a, const auto& b) { return a.folder_path < b.folder_path; };
  std::stable_sort(scan.projects.begin(), scan.projects.end(), by_folder);
  std::stable_sort(scan.groups.begin(), scan.groups.end(), by_folder);
  scan.issues = std::move(walk.issues);
  // Sorting keeps the unspecified order of readdir out of the result. Issues equal in both path
  // and code stay in the order they were added.
  std::stable_sort(scan.issues.begin(), scan.issues.end(), [](const MarkerIssue& a, const MarkerIssue& b) {
    if (a.path != b.path) return a.path < b.path;
    return a.code < b.code;
  });

  struct stat st{};
  if (::lstat(root.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", root, errno));
  scan.root_path = display_path(root);
  scan.root_entry_token = entry_token_for_metadata(st);
  return scan;
}

Result<MarkerScan, NativeError> scan_markers(const fs::path& root) {
  VELMAR_TRY(fs::path resolved, resolve_root(root));
  // Resolution comes first because the lock is taken on the resolved path; `lock` stays in scope
  // until the scan's result is built.
  VELMAR_TRY(PathLock lock, lock_layout_root(resolved));
  return scan_unlocked(resolved);
}

// Scanned lists leave out duplicated identities, so the first match is the only one, and an id
// shared by two folders ends in the same error as an unknown one.
Result<ProjectMarkerEntry, NativeError> find_project(const std::vector<ProjectMarkerEntry>& projects,
                                                     std::string_view id) {
  for (const auto& p : projects)
    if (p.id == id) return p;
  return fail(NativeError::invalid("No unique valid Project has identity " + std::string(id)));
}

Result<GroupMarkerEntry, NativeError> find_group(const std::vector<GroupMarkerEntry>& groups, std::string_view id) {
  for (const auto& g : groups)
    if (g.id == id) return g;
  return fail(NativeError::invalid("No unique valid Group has identity " + std::string(id)));
}

}  // namespace velmar::project_layout
