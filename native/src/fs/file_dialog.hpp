#pragma once
// Native file and folder dialogs for the pickers. A dialog is shown on the
// main thread while the calling blocking-pool thread waits for the user;
// the shell records what the user chose in its file-access scope.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar {

struct FileDialogRequest {
  enum class Action { ChooseFolder, ChooseFolders, OpenFile, SaveFile };
  Action action = Action::OpenFile;
  std::string title;
  std::string suggested_name;  // save dialogs only; empty for none
  // One filter with a name and extensions (without dots); none when empty.
  std::string filter_name;
  std::vector<std::string> filter_extensions;
  // The folder the dialog opens in; the desktop's choice when none. Last,
  // so requests written field by field in order keep their meaning.
  std::optional<std::filesystem::path> start_folder;
};

// One chosen entry: a local path, or, for a location the system cannot
// name by a path (a remote folder), its URI.
struct DialogSelection {
  std::optional<std::filesystem::path> path;
  std::string uri;
};

// What a dialog answered: the chosen entries in the dialog's order, or
// nothing when the user cancelled.
using DialogChoice = std::optional<std::vector<DialogSelection>>;

// The dialogs the pickers show; the app registers the desktop's own at
// start, tests register scripted ones.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Blocks until the dialog closes. Never call on the main thread, which
  // has to run the dialog.
  virtual DialogChoice show(const FileDialogRequest& request) = 0;
};

}  // namespace velmar
