#include "coding/selection.hpp"

#include <fcntl.h>

#include <array>

#include "coding/copy_files.hpp"
#include "coding/lease.hpp"
#include "coding/reference_file.hpp"
#include "coding_review/file_bytes.hpp"
#include "coding_review/safe_path.hpp"
#include "coding_review/working_copy.hpp"
#include "fs/real_path.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;
using coding_review::Inventory;
using coding_review::open_directory_at;

namespace {

constexpr std::array<const char*, 7> kMarkers = {"package.json", "Cargo.toml", "pyproject.toml", "go.mod",
                                                 ".git",         "Makefile",   "index.html"};
constexpr std::string_view kAppIdentifier = "com.velmar.app";

// `inner` is `outer` or below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) break;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path canonical_or_same(const fs::path& path) {
  auto real = real_path(path);
  return real ? *real : path;
}

// Equal component by component (a trailing separator aside).
bool same_path(const fs::path& a, const fs::path& b) { return within(a, b) && within(b, a); }

Result<Ok, NativeError> refuse_own_folders(const SelectionRules& rules, const fs::path& canonical) {
  auto config = coding_review::bytes(canonical / rules.shell_config);
  const bool own_root = !rules.source_root.empty() && same_path(canonical, canonical_or_same(rules.source_root));
  if (own_root || (config && config->find(kAppIdentifier) != std::string::npos))
    return fail(NativeError::invalid(
        "Velmar development uses its repository restart helper; choose an external coding project"));
  for (const auto& root : rules.private_roots) {
    const fs::path real = canonical_or_same(root);
    if (within(canonical, real) || within(real, canonical))
      return fail(NativeError::invalid("Velmar's private folders cannot be coding projects; choose an external coding project"));
  }
  return Ok{};
}

Result<Ok, NativeError> require_marker(const fs::path& canonical) {
  for (const char* marker : kMarkers)
    if (exists_followed(canonical / marker)) return Ok{};
  return fail(NativeError::invalid(
      "Choose a project folder containing package.json, Cargo.toml, pyproject.toml, go.mod, .git, Makefile, or "
      "index.html"));
}

Result<UniqueFd, NativeError> open_private(const fs::path& path) {
  VELMAR_TRY_VOID(private_directory(path));
  UniqueFd dir = open_directory_at(AT_FDCWD, path.c_str());
  if (!dir) return fail(NativeError::io_errno("Inspect coding directory", path, errno));
  return dir;
}

// Both copies, then put on the device with one flush of their file system
// before the workspace is recorded or used; the revisions for the baseline
// map.
Result<std::map<std::string, std::string>, NativeError> copy_into(const Inventory& files, const fs::path& folder) {
  VELMAR_TRY(UniqueFd project, open_private(folder / "project"));
  VELMAR_TRY(UniqueFd baseline, open_private(folder / "baseline"));
  VELMAR_TRY(auto revisions, copy_files(files, project.get(), baseline.get(), folder));
  VELMAR_TRY_VOID(sync_file_system(project.get(), folder, "Sync coding copy"));
  return revisions;
}

bool reusable(const Reference& reference, const fs::path& canonical, const std::string& identity,
              const fs::path& folder) {
  std::error_code ec;
  return reference.project_path == canonical && reference.project_identity == identity &&
         fs::is_directory(folder / "project", ec) && fs::is_directory(folder / "baseline", ec);
}

// What the conversation's registered workspaces decide (the caller holds
// the selection lock, under which alone the registry's entries change, but
// not the registry lock: a stop is never kept waiting behind a workspace's
// long work): an answer, or none to go on with a copy.
std::optional<Result<Json, NativeError>> decided(CodingState& state, const RunOwner& owner,
                                                 const fs::path& canonical) {
  for (auto& [token, handle] : state.workspaces()) {
    std::lock_guard held(handle->lock);
    Workspace& ws = handle->state;
    if (!same_conversation(ws.owner, owner)) continue;
    if (ws.busy()) {
      if (ws.owner == owner && ws.reference.project_path == canonical) return Result<Json, NativeError>(status(ws));
      return Result<Json, NativeError>(fail(NativeError::busy("Coding workspace")));
    }
    // A copy removed from under its entry is not handed out again: a new
    // copy takes its place.
    if (ws.reference.project_path == canonical && directory_identity(ws.path / "project")) {
      {
        std::lock_guard stopping(handle->stop_lock);
        ws.owner = owner;
      }
      ws.reference.owner = owner;
      // A new selection starts without the last check's and preview's
      // results; a busy workspace above keeps its running ones.
      ws.check.reset();
      ws.preview.reset();
      if (auto written = persist(state, ws); !written) return Result<Json, NativeError>(fail(written.error()));
      return Result<Json, NativeError>(status(ws));
    }
  }
  if (state.workspaces().size() >= kMaxWorkspaces)
    return Result<Json, NativeError>(
        fail(NativeError::limit_reached("16 local coding workspaces; restart before selecting more projects")));
  return std::nullopt;
}

// The restored or newly copied workspace, made without the registry lock.
Result<Workspace, NativeError> prepared(CodingState& state, const SelectionRules& rules, const RunOwner& owner,
                                        const fs::path& canonical, const std::string& identity) {
  auto saved = stored(state, owner);
  if (!saved && saved.error().message != kMalformedReference && saved.error().message != kUnsupportedReference)
    return fail(saved.error());
  std::optional<Reference> previous = saved ? std::move(*saved) : std::nullopt;

  Workspace ws;
  if (previous && reusable(*previous, canonical, identity, state.root() / previous->token)) {
    ws.path = state.root() / previous->token;
    VELMAR_TRY_VOID(private_directory(ws.path));
    VELMAR_TRY_VOID(directory_identity(ws.path / "project"));
    VELMAR_TRY_VOID(directory_identity(ws.path / "baseline"));
    ws.reference = std::move(*previous);
  } else {
    UniqueFd project = open_directory_at(AT_FDCWD, canonical.c_str());
    if (!project) return fail(NativeError::io_errno("Inspect coding project", canonical, errno));
    VELMAR_TRY(Inventory files, coding_review::inventory(project.get(), canonical, false));
    if (rules.before_copy) rules.before_copy();
    VELMAR_TRY(std::string token, nonce());
    ws.path = state.root() / token;
    VELMAR_TRY_VOID(private_directory(ws.path));
    VELMAR_TRY(auto revisions, copy_into(files, ws.path));
    ws.reference = Reference{1, owner, token, canonical, identity, std::move(revisions), files.excluded_count};
  }
  ws.owner = owner;
  return ws;
}

}  // namespace

Result<Json, NativeError> select(CodingState& state, const SelectionRules& rules, const RunOwner& owner,
                                 const fs::path& chosen) {
  auto resolved = real_path(chosen);
  if (!resolved) return fail(NativeError::io_errno("Resolve selected coding project", chosen, resolved.error()));
  const fs::path canonical = *resolved;
  VELMAR_TRY(std::string identity, directory_identity(canonical));
  // The reference file could not name it: known before anything is copied.
  if (!is_valid_utf8(canonical.native())) return fail(NativeError::invalid("Cannot serialize coding reference"));
  VELMAR_TRY_VOID(refuse_own_folders(rules, canonical));
  VELMAR_TRY_VOID(require_marker(canonical));
  VELMAR_TRY_VOID(private_directory(state.root()));

  // Only selections add, replace or drop entries, and they take turns, so
  // the registry seen here is the one the new workspace joins. The copy
  // runs without the registry lock: commands on other workspaces, and a
  // stop, go on meanwhile.
  std::lock_guard selecting(state.selection_lock());
  if (auto answer = decided(state, owner, canonical)) return std::move(*answer);
  VELMAR_TRY(Workspace ws, prepared(state, rules, owner, canonical, identity));

  std::lock_guard registry(state.registry_lock());
  auto& live = state.workspaces();
  // A run or check may have taken the conversation's other workspace
  // during the copy; it is not dropped from under its holder.
  for (auto& [token, handle] : live) {
    std::lock_guard stopping(handle->stop_lock);
    if (same_conversation(handle->state.owner, owner) && handle->state.busy())
      return fail(NativeError::busy("Coding workspace"));
  }
  VELMAR_TRY_VOID(persist(state, ws));
  Json answer = status(ws);
  for (auto it = live.begin(); it != live.end();) {
    std::unique_lock stopping(it->second->stop_lock);
    const bool drop = same_conversation(it->second->state.owner, owner);
    stopping.unlock();
    it = drop ? live.erase(it) : std::next(it);
  }
  const std::string token = ws.reference.token;
  auto handle = std::make_shared<SharedWorkspace>();
  handle->state = std::move(ws);
  live[token] = std::move(handle);
  return answer;
}

}  // namespace velmar::coding
