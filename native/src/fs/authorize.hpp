#pragma once
// Authorization of a path from the page for a list of roles: syntax rules,
// resolution to the canonical location, then the grant registry, which names
// the root that covers it. The answer holds the entry's folder opened beneath
// that root: commands work relative to it, never on a path by name again.
#include <filesystem>
#include <span>

#include "fs/grant_registry.hpp"
#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar {

// An existing entry, at its canonical path (not_found when missing).
Result<GrantedPath, NativeError> authorize_existing_for_roles(const StateRegistry& states,
                                                                        const std::filesystem::path& path,
                                                                        std::span<const GrantRole> roles);

// The grant check alone of a path already opened beneath a granted root
// without following links, so at its canonical path and there: the refusal
// authorize_existing_for_roles gives, without resolving and opening it again.
Result<Ok, NativeError> authorize_opened_for_roles(const StateRegistry& states, const std::filesystem::path& path,
                                                   std::span<const GrantRole> roles);

// An entry to be created: the canonical parent joined with the name as
// given. An existing path authorizes as authorize_existing_for_roles.
Result<GrantedPath, NativeError> authorize_create_for_roles(const StateRegistry& states,
                                                                      const std::filesystem::path& path,
                                                                      std::span<const GrantRole> roles);

// What authorize_name_in_folder_for_roles says when the path has no parent,
// its parent cannot be resolved, or it has no name; a caller may name the
// path by its own role (a rename target).
struct NameInFolderTexts {
  const char* no_parent = "Destination has no parent directory";
  const char* resolve_parent = "Resolve destination directory";
  const char* no_name = "Destination has no file name";
};

// The canonical parent joined with the name as given, whether or not an
// entry is there (a rename target keeps the case the caller typed).
Result<GrantedPath, NativeError> authorize_name_in_folder_for_roles(const StateRegistry& states,
                                                                    const std::filesystem::path& path,
                                                                    std::span<const GrantRole> roles,
                                                                    const NameInFolderTexts& texts = {});

// Existing (links followed) → existing; otherwise → create.
Result<GrantedPath, NativeError> authorize_existing_or_create_for_roles(const StateRegistry& states,
                                                                                  const std::filesystem::path& path,
                                                                                  std::span<const GrantRole> roles);

// Whether `path`, existing or not, lies where one of `roles` reaches: the
// deepest existing folder on its way is resolved and the rest joined as
// given. Lets a caller answer alike for outside paths that exist and those
// that do not.
Result<bool, NativeError> lies_in_grant(const StateRegistry& states, const std::filesystem::path& path,
                                        std::span<const GrantRole> roles);

// Whether the entry at `path` is known to be gone: the deepest folder on its
// way that exists lies at or beneath the grant root that covers `path`, opens
// beneath that root, and holds no entry of the next name. A root that is not
// there (a drive not mounted), a path outside the grants, or a folder that
// cannot be read never count as gone.
bool known_gone(const StateRegistry& states, const std::filesystem::path& path, std::span<const GrantRole> roles);

}  // namespace velmar
