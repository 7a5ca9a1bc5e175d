/*
 * Decides which paths may be used in which role and keeps the granted ones on disk. load() builds
 * the registry from the grant file; the granting methods resolve and check a path, then record()
 * writes the new list before it takes the place of the one in memory. Lookups go in a fixed order:
 * the configuration folder, the default home, then the recorded grants. Paths are compared as
 * text, so they must be resolved before authorize_resolved() or grant_root() sees them. The mutex
 * guards grants_, and locked() refuses further work once an exception has passed through it.
 */
#include "fs/grant_registry.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "fs/grant_file.hpp"
#include "fs/granted_path.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

// Indexed by the value of GrantRole, so the order must match the enum's. These words are also what
// the grant file stores: changing one makes files holding the old word invalid as a whole.
constexpr std::array<const char*, 6> kRoleWords{"workspace", "home", "backup_destination",
                                                "single_file", "local_resource", "transfer_destination"};
constexpr const char* kPoisoned = "Native grant registry is poisoned";
constexpr const char* kGrantFileName = "native-grants.json";
using Done = Result<Ok, NativeError>;

// The roles that reach the default home and the application's own state files without a recorded
// grant.
bool is_document_role(GrantRole r) {
  return r == GrantRole::Workspace || r == GrantRole::Home || r == GrantRole::SingleFile;
}
bool any_document_role(std::span<const GrantRole> roles) {
  for (auto r : roles)
    if (is_document_role(r)) return true;
  return false;
}

// The grant registry's own rendering: lossy UTF-8, backslashes kept.
std::string denied_text(const fs::path& p) { return lossy_utf8(p.native()); }

// appstate.json.pre-v1-YYYY-MM-DDTHH-MM-SS-mmmZ.json
bool is_app_state_backup_name(std::string_view name) {
  constexpr std::string_view prefix = "appstate.json.pre-v1-", suffix = ".json";
  // 21 characters of prefix, 24 of stamp and 5 of suffix make 50, so the stamp taken below is
  // always complete.
  if (name.size() != 50 || !name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  std::string_view stamp = name.substr(prefix.size(), 24);
  // Checks the shape, not the calendar: a month of 99 passes. Dashes stand at 4, 7, 13, 16 and 19,
  // the T at 10 and the Z at 23.
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    char c = stamp[i];
    bool ok = (i == 4 || i == 7 || i == 13 || i == 16 || i == 19) ? c == '-'
              : i == 10                                           ? c == 'T'
              : i == 23                                           ? c == 'Z'
                                                                  : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// A clock set before 1970 gives 0, not a negative number.
std::string seconds_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::to_string(std::max<std::int64_t>(0, s));
}

// Creates the configuration folder and missing parents, owner-only: it
// holds the layout, the grant list and credentials.
Result<Ok, NativeError> create_private_dirs(const fs::path& dir) {
  fs::path partial;
  // Grows the path one part at a time: "/a/b" tries "/", "/a" and "/a/b". Folders that already
  // exist keep their mode; 0700 applies just to those made here.
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    // Something already there serves only when it is a folder: a file in
    // the way must fail here, not later as an unreadable grant file.
    int err = errno;
    struct stat st{};
    // stat follows links, so a link to a folder serves as well.
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return fail(NativeError::io_errno("Create application config directory", dir, err));
  }
  return Ok{};
}

Result<fs::path, NativeError> real_path_or(const fs::path& p, const char* operation) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return fail(NativeError::io(operation, p, ec));
  return c;
}

}  // namespace

const char* grant_role_word(GrantRole role) { return kRoleWords[static_cast<std::size_t>(role)]; }

std::optional<GrantRole> grant_role_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kRoleWords.size(); ++i)
    if (word == kRoleWords[i]) return static_cast<GrantRole>(i);
  return std::nullopt;
}

const char* grant_kind_word(GrantKind kind) { return kind == GrantKind::File ? "file" : "directory"; }

Json to_json(const GrantRecord& r) {
  return Json{{"role", grant_role_word(r.role)}, {"path", r.path}, {"kind", grant_kind_word(r.kind)}, {"grantedAt", r.granted_at}};
}

Json to_json(const GrantSelection& s) {
  return Json{{"path", s.path}, {"role", grant_role_word(s.role)}, {"kind", grant_kind_word(s.kind)}};
}

// resolvedPath and registryReadOnlyReason are left out when unset, not written as null.
Json to_json(const AuthorizationStatus& s) {
  Json j{{"requestedPath", s.requested_path}};
  if (s.resolved_path) j["resolvedPath"] = *s.resolved_path;
  j["role"] = grant_role_word(s.role);
  j["authorized"] = s.authorized;
  j["requiresReauthorization"] = !s.authorized;
  j["source"] = s.source;
  if (s.registry_read_only_reason) j["registryReadOnlyReason"] = *s.registry_read_only_reason;
  return j;
}

Json to_json(const GrantRegistrySnapshot& s) {
  Json list = Json::array();
  for (const auto& g : s.grants) list.push_back(to_json(g));
  Json j{{"schemaVersion", 1}, {"grants", std::move(list)}, {"defaultHome", s.default_home}};
  if (s.registry_read_only_reason) j["registryReadOnlyReason"] = *s.registry_read_only_reason;
  return j;
}

// grant_file_ is built from the member config_dir_, the parameter of that name with no underscore
// being moved from by then, so config_dir_ must be declared before it.
GrantRegistry::GrantRegistry(fs::path config_dir, fs::path default_home, std::vector<GrantRecord> grants,
                             std::optional<std::string> read_only_reason)
    : config_dir_(std::move(config_dir)),
      grant_file_(config_dir_ / kGrantFileName),
      default_home_(std::move(default_home)),
      grants_(std::move(grants)),
      read_only_reason_(std::move(read_only_reason)) {}

// Runs `fn` with the mutex held throughout. An error that `fn` returns is an ordinary answer; an
// exception marks the registry broken and is passed on. Where `fn` itself returns a Result, the
// caller gets one inside the other: the outer for the lock, the inner for the work.
template <class Fn>
auto GrantRegistry::locked(Fn&& fn) const -> Result<decltype(fn()), NativeError> {
  std::lock_guard lock(mutex_);
  if (broken_) return fail(NativeError::invalid(kPoisoned));
  try {
    return fn();
  } catch (...) {
    broken_ = true;
    throw;
  }
}

// Answers even when the registry is broken, as it does not go through locked().
std::optional<std::string> GrantRegistry::read_only_reason() const {
  std::lock_guard lock(mutex_);
  return read_only_reason_;
}

// Two kinds of trouble are kept apart. Folders that cannot be made or resolved, and a file that
// cannot be inspected, opened or read, fail the load. A file that is too big, not regular or not
// understood gives an empty registry with a reason, which makes record() and
// revoke_trusted_exact() refuse, so the contents on disk are not overwritten by an empty list.
Result<std::shared_ptr<GrantRegistry>, NativeError> GrantRegistry::load(const fs::path& config_dir,
                                                                        const fs::path& documents_dir) {
  VELMAR_TRY_VOID(create_private_dirs(config_dir));
  VELMAR_TRY(fs::path config, real_path_or(config_dir, "Resolve path"));

  fs::path home = documents_dir / "Velmar";
  VELMAR_TRY_VOID(grants::validate_requested_path(home));
  struct stat lst{};
  if (::lstat(home.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Not followed: nothing reached through a link counts as default home.
    fs::path parent = home.parent_path();
    if (parent.empty() || parent == home) return fail(NativeError::invalid("Default home has no parent directory"));
    VELMAR_TRY(fs::path canonical_parent, real_path_or(parent, "Resolve path"));
    home = canonical_parent / "Velmar";
  } else {
    VELMAR_TRY(home, grants::canonicalize_if_possible(home));
  }

  fs::path file = config / kGrantFileName;
  auto registry = [&](std::vector<GrantRecord> records, std::optional<std::string> reason) {
    return std::make_shared<GrantRegistry>(config, home, std::move(records), std::move(reason));
  };
  const std::string too_big = "the native grant registry exceeds " + std::to_string(grants::kGrantFileLimit) + " bytes";

  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) {
    // No file yet means no grants yet: empty, but writable.
    if (errno == ENOENT) return registry({}, std::nullopt);
    return fail(NativeError::io_errno("Inspect native grant registry", file, errno));
  }
  // The lstat above does not follow links, so a link to a regular file ends here too.
  if (!S_ISREG(st.st_mode)) return registry({}, "the native grant registry is not a regular file; it was not loaded");
  if (static_cast<std::uint64_t>(st.st_size) > grants::kGrantFileLimit) return registry({}, too_big);

  VELMAR_TRY(UniqueFd fd, open_regular_file_nofollow(file));
  // One byte more than the limit, so that a file that grew after lstat shows itself: filling the
  // buffer means it is too big, whatever st_size said.
  std::string bytes(grants::kGrantFileLimit + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read native grant registry", file, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > grants::kGrantFileLimit) return registry({}, too_big);
  bytes.resize(got);

  auto content = grants::parse_grant_file(bytes);
  if (content.read_only_reason) return registry({}, std::move(content.read_only_reason));
  // Records skipped below are dropped from memory alone; the file loses them at the next
  // successful write. Unlike a malformed record, they do not make the registry read-only.
  std::vector<GrantRecord> kept;
  for (auto& r : content.records) {
    if (r.role == GrantRole::TransferDestination) continue;  // lasts one run only
    if (!grants::validate_requested_path(r.path)) continue;
    auto parts = path_components(r.path);
    // A grant on any file with the grant file's name is dropped, in whichever folder it lies.
    if (!parts.empty() && parts.back() == kGrantFileName) continue;
    kept.push_back(std::move(r));
  }
  return registry(std::move(kept), std::nullopt);
}

// The few files in the configuration folder that document roles may open: the two fixed names, and
// state backups lying directly in it.
bool GrantRegistry::is_implicit_app_config_path(const fs::path& path) const {
  const std::string& text = path.native();
  if (paths_equal(text, (config_dir_ / "appstate.json").native()) ||
      paths_equal(text, (config_dir_ / "icon-cache.json").native()))
    return true;
  auto parts = path_components(text);
  if (parts.empty()) return false;
  std::string normalized = normalized_path(text);
  // Keeps the trailing slash: "/c/x.json" less the 6 characters of its name is "/c/", which
  // paths_equal must treat as "/c". Working on the normalized text makes the length subtracted fit
  // its end.
  std::string_view parent = std::string_view(normalized).substr(0, normalized.size() - parts.back().size());
  return paths_equal(parent, config_dir_.native()) && is_valid_utf8(parts.back()) &&
         is_app_state_backup_name(parts.back());
}

Result<Ok, NativeError> GrantRegistry::authorize_resolved(const fs::path& resolved, std::span<const GrantRole> roles) const {
  VELMAR_TRY_VOID(grant_root(resolved, roles));
  return Ok{};
}

// Answers the folder or file whose grant covers `resolved`, or access denied. The configuration
// folder is settled first, so a workspace grant on a folder above it does not open it.
Result<fs::path, NativeError> GrantRegistry::grant_root(const fs::path& resolved, std::span<const GrantRole> roles) const {
  const std::string& text = resolved.native();
  // Grants never open the configuration folder, not even the grant file.
  if (path_starts_with(text, config_dir_.native())) {
    if (is_implicit_app_config_path(resolved) && any_document_role(roles)) return config_dir_;
    return fail(NativeError::access_denied(denied_text(resolved)));
  }
  // Other roles, such as backup_destination, need a recorded grant even inside the default home.
  if (path_starts_with(text, default_home_.native()) && any_document_role(roles)) return default_home_;
  // The first match in list order wins: with "/w" recorded before "/w/sub", a file in "/w/sub"
  // gets the root "/w". The path is copied out, since the list may change once the lock is
  // released.
  VELMAR_TRY(std::optional<fs::path> root, locked([&]() -> std::optional<fs::path> {
    for (const auto& g : grants_)
      for (auto r : roles)
        if (g.role == r && grants::grant_matches_path(g, text)) return fs::path(g.path);
    return std::nullopt;
  }));
  if (root) return *root;
  return fail(NativeError::access_denied(denied_text(resolved)));
}

Result<GrantSelection, NativeError> GrantRegistry::grant_trusted_selection(GrantRole role, const fs::path& path) {
  VELMAR_TRY_VOID(grants::validate_requested_path(path));
  VELMAR_TRY(fs::path resolved, grants::resolve_existing_or_parent(path));
  VELMAR_TRY_VOID(check_grantable(role, path, resolved));
  // Stays File when nothing exists at the path yet, as for a file about to be saved. A grant given
  // before its folder exists therefore covers that one path and nothing below it.
  GrantKind kind = GrantKind::File;
  struct stat st{};
  if (::stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) kind = GrantKind::Directory;
    else if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("Selected path is not a regular file or directory"));
  } else if (errno != ENOENT) {
    return fail(NativeError::io_errno("Inspect selected path", resolved, errno));
  }
  return record(role, resolved, kind);
}

// For a folder the caller has already identified: `path` must be in resolved form, as it is
// recorded unchanged. The folder is opened and its identity compared with `folder`, so one put in
// its place meanwhile is denied and not granted.
Result<GrantSelection, NativeError> GrantRegistry::grant_trusted_folder(GrantRole role, const fs::path& path,
                                                                        EntryIdentity folder) {
  VELMAR_TRY_VOID(grants::validate_requested_path(path));
  VELMAR_TRY_VOID(check_grantable(role, path, path));
  VELMAR_TRY(GrantedPath at, open_granted(path, path));
  VELMAR_TRY(UniqueFd dir, open_granted_directory(at));
  struct stat st{};
  if (::fstat(dir.get(), &st) != 0) return fail(NativeError::io_errno("Inspect selected path", path, errno));
  if (EntryIdentity::of(st) != folder) return fail(NativeError::access_denied(denied_text(path)));
  return record(role, path, GrantKind::Directory);
}

Result<Ok, NativeError> GrantRegistry::check_grantable(GrantRole role, const fs::path& requested,
                                                       const fs::path& resolved) const {
  // A grant must stay nameable the same way everywhere: some peers and older
  // files read a backslash as a separator, so such paths are never granted.
  if (requested.native().find('\\') != std::string::npos || resolved.native().find('\\') != std::string::npos)
    return fail(NativeError::invalid("Path must not contain a backslash"));
  // Inside the configuration folder a grant passes only for one of the implicit files and a
  // document role; the same two conditions apply in grant_root.
  if (path_starts_with(resolved.native(), config_dir_.native()) &&
      !(is_implicit_app_config_path(resolved) && is_document_role(role)))
    return fail(NativeError::access_denied(denied_text(resolved)));
  return Ok{};
}

// The one place that adds a grant. Check, write and change of memory happen under a single lock,
// so two grants made at once cannot overwrite each other's entry.
Result<GrantSelection, NativeError> GrantRegistry::record(GrantRole role, const fs::path& resolved, GrantKind kind) {
  VELMAR_TRY(std::string text, grants::display_path(resolved));
  GrantRecord entry{role, text, kind, seconds_now()};

  VELMAR_TRY(Done stored, locked([&]() -> Done {
    if (read_only_reason_) return fail(NativeError::invalid("Native grants are read-only: " + *read_only_reason_));
    auto next = grants_;
    // Home has one entry at most, so a new home replaces the old one whatever its path. Other
    // roles replace just the entry of the same path: granting "/w" again as workspace renews its
    // time and moves it to the end.
    std::erase_if(next, [&](const GrantRecord& g) {
      return g.role == role && (role == GrantRole::Home || g.path == text);
    });
    next.push_back(entry);
    // Memory follows the file: a change that was not written never counts.
    VELMAR_TRY_VOID(grants::persist_grants(grant_file_, next));
    grants_ = std::move(next);
    return Ok{};
  }));
  // The line above unwrapped the lock's answer; this one passes on a failed write or a read-only
  // registry.
  VELMAR_TRY_VOID(std::move(stored));
  return GrantSelection{std::move(text), role, kind};
}

// Resolves as granting does, so the path the user picked finds the recorded one. If its parent
// folder is gone this fails, while revoke_trusted_exact still works.
Result<Ok, NativeError> GrantRegistry::revoke_trusted_selection(GrantRole role, const fs::path& path) {
  VELMAR_TRY(fs::path resolved, grants::resolve_existing_or_parent(path));
  return revoke_trusted_exact(role, resolved);
}

// Compares with the recorded text and touches nothing at `path`, so a grant can be withdrawn after
// its target was deleted or its link redirected.
Result<Ok, NativeError> GrantRegistry::revoke_trusted_exact(GrantRole role, const fs::path& path) {
  VELMAR_TRY(std::string text, grants::display_path(path));
  VELMAR_TRY(Done done, locked([&]() -> Done {
    if (read_only_reason_) return fail(NativeError::invalid("Native grants are read-only: " + *read_only_reason_));
    auto next = grants_;
    auto removed = std::erase_if(next, [&](const GrantRecord& g) { return g.role == role && g.path == text; });
    // Revoking what was not granted succeeds without a write. A read-only registry has already
    // refused by then, match or no match.
    if (removed == 0) return Ok{};
    VELMAR_TRY_VOID(grants::persist_grants(grant_file_, next));
    grants_ = std::move(next);
    return Ok{};
  }));
  return done;
}

// Explains the decision for one role, following the same order as grant_root. A malformed path is
// an error, but one that cannot be resolved is an answer: source "none", not authorized and no
// resolved path.
Result<AuthorizationStatus, NativeError> GrantRegistry::status(const fs::path& path, GrantRole role) const {
  VELMAR_TRY_VOID(grants::validate_requested_path(path));
  AuthorizationStatus s;
  s.role = role;
  s.source = "none";
  auto resolved = grants::resolve_existing_or_parent(path);
  if (resolved) {
    const std::string& text = resolved->native();
    bool in_config = path_starts_with(text, config_dir_.native());
    bool implicit = is_implicit_app_config_path(*resolved);
    if (in_config && !implicit) {
      s.source = "reserved";
    } else if (implicit && is_document_role(role)) {
      s.source = "implicit_app_config";
      s.authorized = true;
    } else if (in_config) {
      // Reached for an implicit file asked for in a role that is not a document role.
      s.source = "reserved";
    } else if (path_starts_with(text, default_home_.native()) && is_document_role(role)) {
      s.source = "implicit_default_home";
      s.authorized = true;
    } else {
      VELMAR_TRY(bool persisted, locked([&] {
        for (const auto& g : grants_)
          if (g.role == role && grants::grant_matches_path(g, text)) return true;
        return false;
      }));
      if (persisted) {
        s.source = "persisted";
        s.authorized = true;
      }
    }
    VELMAR_TRY(std::string shown, grants::display_path(*resolved));
    s.resolved_path = std::move(shown);
  }
  // Goes through locked(), so once the registry is broken the whole status fails, even for a path
  // authorized without a recorded grant.
  VELMAR_TRY(s.registry_read_only_reason, locked([&] { return read_only_reason_; }));
  VELMAR_TRY(s.requested_path, grants::display_path(path));
  return s;
}

Result<GrantRegistrySnapshot, NativeError> GrantRegistry::snapshot() const {
  GrantRegistrySnapshot s;
  // Copied under the lock, so the caller can read the list while grants are added or revoked.
  VELMAR_TRY(s.grants, locked([&] { return grants_; }));
  VELMAR_TRY(s.registry_read_only_reason, locked([&] { return read_only_reason_; }));
  VELMAR_TRY(s.default_home, grants::display_path(default_home_));
  return s;
}

}  // namespace velmar
