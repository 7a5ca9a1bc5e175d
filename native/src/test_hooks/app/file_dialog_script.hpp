#pragma once
// Scripted file dialogs: when VELMAR_TEST_PICKER_SCRIPT names a file, no
// dialog is shown; the file holds what the user "chose" (null, or an array of
// paths and URIs), read anew for every dialog, and each request is appended
// to the file's ".log" sibling as one JSON line.
#include <optional>

#include "fs/file_access_scope.hpp"
#include "fs/file_dialog.hpp"

namespace velmar::test_hooks {

// Nothing when no script is named, so the real dialog is shown.
std::optional<DialogChoice> scripted_choice(const FileDialogRequest& request, FileAccessScope& scope);

}  // namespace velmar::test_hooks
