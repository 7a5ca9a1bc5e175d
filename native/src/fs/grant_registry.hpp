#pragma once
// The gate in front of every path the page hands to the core: the roots the
// user granted, by role, kept in native-grants.json in the configuration
// directory, plus the few paths allowed without a grant.
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fs/entry_at.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Declaration order is fixed: it is the order of the stored words.
enum class GrantRole { Workspace, Home, BackupDestination, SingleFile, LocalResource, TransferDestination };
enum class GrantKind { File, Directory };

const char* grant_role_word(GrantRole role);
std::optional<GrantRole> grant_role_from_word(std::string_view word);
const char* grant_kind_word(GrantKind kind);

// The role lists callers ask for.
inline constexpr std::array<GrantRole, 3> kDocumentRoles{GrantRole::Workspace, GrantRole::Home, GrantRole::SingleFile};
inline constexpr std::array<GrantRole, 4> kCreateRoles{GrantRole::Workspace, GrantRole::Home, GrantRole::SingleFile,
                                                       GrantRole::BackupDestination};
inline constexpr std::array<GrantRole, 4> kLocalResourceRoles{GrantRole::Workspace, GrantRole::Home,
                                                              GrantRole::SingleFile, GrantRole::LocalResource};

struct GrantRecord {
  GrantRole role;
  std::string path;        // resolved absolute path, UTF-8
  GrantKind kind;
  std::string granted_at;  // decimal seconds since the epoch, shown only
};
Json to_json(const GrantRecord& record);

struct GrantSelection {
  std::string path;
  GrantRole role;
  GrantKind kind;
};
Json to_json(const GrantSelection& selection);

struct AuthorizationStatus {
  std::string requested_path;
  std::optional<std::string> resolved_path;
  GrantRole role;
  bool authorized = false;
  // "none", "implicit_app_config", "reserved", "implicit_default_home", "persisted"
  std::string source;
  std::optional<std::string> registry_read_only_reason;
};
Json to_json(const AuthorizationStatus& status);

struct GrantRegistrySnapshot {
  std::vector<GrantRecord> grants;
  std::string default_home;
  std::optional<std::string> registry_read_only_reason;
};
Json to_json(const GrantRegistrySnapshot& snapshot);

class GrantRegistry {
 public:
  // Reads native-grants.json from the configuration directory (created if
  // missing). A damaged file leaves the registry read-only with a reason; a
  // file whose content is in doubt (unreadable) fails the load.
  static Result<std::shared_ptr<GrantRegistry>, NativeError> load(const std::filesystem::path& config_dir,
                                                                  const std::filesystem::path& documents_dir);

  // `resolved` is already validated and canonical. Allowed when one of
  // `roles` covers it, or it is an implicit path.
  Result<Ok, NativeError> authorize_resolved(const std::filesystem::path& resolved,
                                             std::span<const GrantRole> roles) const;
  // The same check, answering the root that covers `resolved`: the granted
  // folder or file, the default home, or the configuration folder.
  Result<std::filesystem::path, NativeError> grant_root(const std::filesystem::path& resolved,
                                                        std::span<const GrantRole> roles) const;

  // Records a grant from a trusted source (dialogs, drops, the system's open
  // requests) and writes the file before it takes effect.
  Result<GrantSelection, NativeError> grant_trusted_selection(GrantRole role, const std::filesystem::path& path);
  Result<Ok, NativeError> revoke_trusted_selection(GrantRole role, const std::filesystem::path& path);
  // A grant for a folder this process made and holds open as `folder`,
  // recorded under its canonical path `path` as given, never re-resolved:
  // refused (access_denied) unless that path, followed without any link,
  // still leads to that very folder. A folder on the way swapped for a link
  // cannot turn the grant into one for wherever the link leads.
  Result<GrantSelection, NativeError> grant_trusted_folder(GrantRole role, const std::filesystem::path& path,
                                                           EntryIdentity folder);
  // Withdraws the grant recorded under `path` exactly as given.
  Result<Ok, NativeError> revoke_trusted_exact(GrantRole role, const std::filesystem::path& path);

  Result<AuthorizationStatus, NativeError> status(const std::filesystem::path& path, GrantRole role) const;
  Result<GrantRegistrySnapshot, NativeError> snapshot() const;

  bool is_implicit_app_config_path(const std::filesystem::path& path) const;

  const std::filesystem::path& grant_file() const { return grant_file_; }
  const std::filesystem::path& config_dir() const { return config_dir_; }
  const std::filesystem::path& default_home() const { return default_home_; }
  std::optional<std::string> read_only_reason() const;

  GrantRegistry(std::filesystem::path config_dir, std::filesystem::path default_home,
                std::vector<GrantRecord> grants, std::optional<std::string> read_only_reason);

 private:
  // Runs fn under the lock; an exception escaping it marks the registry
  // broken, and every later locked operation refuses to trust the list.
  template <class Fn>
  auto locked(Fn&& fn) const -> Result<decltype(fn()), NativeError>;
  // Whether `resolved` (canonical), asked for as `requested`, may be granted for `role`.
  Result<Ok, NativeError> check_grantable(GrantRole role, const std::filesystem::path& requested,
                                          const std::filesystem::path& resolved) const;
  // Records `resolved` for `role` once the file is written.
  Result<GrantSelection, NativeError> record(GrantRole role, const std::filesystem::path& resolved, GrantKind kind);

  std::filesystem::path config_dir_;
  std::filesystem::path grant_file_;
  std::filesystem::path default_home_;
  mutable std::mutex mutex_;
  mutable bool broken_ = false;
  std::vector<GrantRecord> grants_;
  std::optional<std::string> read_only_reason_;
};

namespace grants {

inline constexpr std::size_t kGrantFileLimit = 1048576;

// Absolute, no `..` component, valid UTF-8.
Result<Ok, NativeError> validate_requested_path(const std::filesystem::path& path);
// The path as text; fails when it is not valid UTF-8.
Result<std::string, NativeError> display_path(const std::filesystem::path& path);
// Canonical when it exists; else the canonical parent joined with the name.
Result<std::filesystem::path, NativeError> canonicalize_if_possible(const std::filesystem::path& path);
Result<std::filesystem::path, NativeError> resolve_existing_or_parent(const std::filesystem::path& path);
bool grant_matches_path(const GrantRecord& grant, std::string_view path);
// Writes the grant file: temporary file, flush, rename, directory flush.
Result<Ok, NativeError> persist_grants(const std::filesystem::path& grant_file, const std::vector<GrantRecord>& grants);
// The file's exact bytes for these grants.
std::string serialize_grants(const std::vector<GrantRecord>& grants);

}  // namespace grants

}  // namespace velmar
