#pragma once
// Native file and folder dialogs for the pickers. A dialog is shown on the
// main thread while the calling blocking-pool thread waits for the user;
// what the user chose also enters the shell's file-access scope.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_access_scope.hpp"

namespace velmar {

struct FileDialogRequest {
  enum class Action { ChooseFolder, ChooseFolders, OpenFile, SaveFile };
  Action action = Action::OpenFile;
  std::string title;
  std::string suggested_name;  // save dialogs only; empty for none
  // One filter with a name and extensions (without dots); none when empty.
  std::string filter_name;
  std::vector<std::string> filter_extensions;
};

// One chosen entry: a local path, or, for a location the system cannot
// name by a path (a remote folder), its URI.
struct DialogSelection {
  std::optional<std::filesystem::path> path;
  std::string uri;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Blocks until the dialog closes: the chosen entries in the dialog's
  // order, or nothing when the user cancelled. Never call on the main
  // thread, which has to run the dialog.
  virtual std::optional<std::vector<DialogSelection>> show(const FileDialogRequest& request) = 0;
};

// Answers a dialog without showing one (the entries, or cancelled), or
// nothing to show it. Set once before the main loop, and only by the test
// hooks library: the product never answers a dialog for the user.
using DialogChoice = std::optional<std::vector<DialogSelection>>;
using ScriptedFileDialog = std::optional<DialogChoice> (*)(const FileDialogRequest& request, FileAccessScope& scope);
extern constinit ScriptedFileDialog scripted_file_dialog;

// Answers every dialog still open or waiting to open as cancelled, closes
// them, and makes later requests answer cancelled at once. Called on the main
// thread once the main loop has ended, so that no pool thread is left waiting
// for a user who can no longer answer.
void cancel_file_dialogs();

// The GTK dialogs (GtkFileChooserNative), recording choices into `scope`.
std::shared_ptr<FileDialogs> make_gtk_file_dialogs(std::shared_ptr<FileAccessScope> scope);

}  // namespace velmar
