#pragma once
// Where the application keeps its per-user files: the configuration
// directory, the user's Documents folder, the private run directory for
// sockets, and the interface's state file.
#include <filesystem>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::app {

inline constexpr const char* kAppIdentifier = "com.velmar.app";

// $XDG_CONFIG_HOME/com.velmar.app, or ~/.config/com.velmar.app. Resolves
// only; nothing is created.
Result<std::filesystem::path, std::string> app_config_dir();

// app_config_dir(), created (with missing parents) 0700 and checked to be a
// real directory owned by the effective user.
Result<std::filesystem::path, std::string> ensure_app_config_dir();

// The XDG documents directory; else $HOME/Documents when it is a
// directory; else $HOME.
Result<std::filesystem::path, std::string> documents_dir();

// $XDG_RUNTIME_DIR/com.velmar.app, or /tmp/velmar-<uid> only when
// XDG_RUNTIME_DIR is unset; created 0700 and owner-checked like the
// configuration directory.
Result<std::filesystem::path, std::string> runtime_dir();

// appstate.json in the configuration directory.
Result<std::filesystem::path, NativeError> app_state_path();

// Creates `dir` (and missing parents) with mode 0700 and checks that it is a
// real directory, not a link, owned by the effective user; group and other
// access found on it is removed. `what` names it in errors.
Result<std::filesystem::path, std::string> ensure_private_dir(const std::filesystem::path& dir, const std::string& what);

}  // namespace velmar::app
