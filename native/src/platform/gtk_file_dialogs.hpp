#pragma once
// The file dialogs of the desktop (GtkFileChooserNative, which hands over
// to the desktop portal where one runs).
#include <memory>
#include <optional>

#include "fs/file_access_scope.hpp"
#include "fs/file_dialog.hpp"

namespace velmar {

// Dialogs recording what the user chose into `scope`.
std::shared_ptr<FileDialogs> make_gtk_file_dialogs(std::shared_ptr<FileAccessScope> scope);

// Answers every dialog still open or waiting to open as cancelled, closes
// them, and makes later requests answer cancelled at once. Called on the main
// thread once the main loop has ended, so that no pool thread is left waiting
// for a user who can no longer answer.
void cancel_file_dialogs();

// Answers a dialog without showing one (the entries, or cancelled), or
// nothing to show it. Set once before the main loop, and only by the test
// hooks library: the product never answers a dialog for the user.
using ScriptedFileDialog = std::optional<DialogChoice> (*)(const FileDialogRequest& request, FileAccessScope& scope);
extern constinit ScriptedFileDialog scripted_file_dialog;

}  // namespace velmar
