#pragma once
// Choosing a conversation's coding project: the folder must pass fixed
// tests, is read whole within fixed limits, and is copied twice into a new
// private workspace (the working copy and the untouched baseline). The
// user's folder is only ever read. Selecting the same project again reuses
// the workspace; after a restart an unchanged project gets its old one back.
#include <filesystem>
#include <functional>
#include <vector>

#include "coding/coding_state.hpp"
#include "support/json.hpp"

namespace velmar::coding {

struct SelectionRules {
  // The repository root of the application's own source tree, as built;
  // empty when unknown.
  std::filesystem::path source_root;
  // Where the application's own source tree keeps the shell configuration
  // naming the app: a folder holding it is that tree.
  std::filesystem::path shell_config = "native/src/config/app_config.hpp";
  // The app's private folders (its configuration folder, which holds the
  // workspaces): a project may neither lie inside one nor hold one.
  std::vector<std::filesystem::path> private_roots;
  // Called once a new copy's files are read, before they are written.
  std::function<void()> before_copy;
};

inline constexpr const char* kPickerTitle = "Choose the coding project for this chat";

// The WorkspaceStatus of the selected workspace.
Result<Json, NativeError> select(CodingState& state, const SelectionRules& rules, const RunOwner& owner,
                                 const std::filesystem::path& chosen);

}  // namespace velmar::coding
