#pragma once
// Authorization of a path from the page for a list of roles: syntax rules,
// resolution to the canonical location, then the grant registry. Commands
// work on the returned resolved path, never on the text they were given.
#include <filesystem>
#include <span>

#include "fs/grant_registry.hpp"
#include "fs/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar {

// An existing entry, at its canonical path (not_found when missing).
Result<std::filesystem::path, NativeError> authorize_existing_for_roles(const StateRegistry& states,
                                                                        const std::filesystem::path& path,
                                                                        std::span<const GrantRole> roles);

// An entry to be created: the canonical parent joined with the name as
// given. An existing path authorizes as authorize_existing_for_roles.
Result<std::filesystem::path, NativeError> authorize_create_for_roles(const StateRegistry& states,
                                                                      const std::filesystem::path& path,
                                                                      std::span<const GrantRole> roles);

// Existing (links followed) → existing; otherwise → create.
Result<std::filesystem::path, NativeError> authorize_existing_or_create_for_roles(const StateRegistry& states,
                                                                                  const std::filesystem::path& path,
                                                                                  std::span<const GrantRole> roles);

}  // namespace velmar
