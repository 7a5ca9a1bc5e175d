#include "platform/gtk_file_dialogs.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <utility>

#include "platform/main_loop.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;
using Choice = DialogChoice;

GtkFileChooserAction gtk_action(FileDialogRequest::Action action) {
  switch (action) {
    case FileDialogRequest::Action::ChooseFolder:
    case FileDialogRequest::Action::ChooseFolders: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileDialogRequest::Action::OpenFile: return GTK_FILE_CHOOSER_ACTION_OPEN;
    case FileDialogRequest::Action::SaveFile: return GTK_FILE_CHOOSER_ACTION_SAVE;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// "md" → "*.[mM][dD]": extensions match in any ASCII case, and a glob is
// what both the GTK dialog and the desktop portal understand.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// One dialog from request to answer. Answered exactly once: by the user, or
// by cancel_file_dialogs() when the main loop has ended.
struct PendingDialog {
  std::promise<Choice> done;
  std::shared_ptr<FileAccessScope> scope;
  GtkFileChooserNative* dialog = nullptr;  // main thread only; null until shown
  bool answered = false;                    // guarded by the book's mutex
};

// Every dialog waiting for its answer, so that exit can release the
// blocking-pool threads waiting on them.
struct DialogBook {
  std::mutex mutex;
  bool closed = false;
  std::vector<std::shared_ptr<PendingDialog>> waiting;
};

DialogBook& book() {
  static DialogBook* const instance = new DialogBook();  // outlives every pool thread
  return *instance;
}

// False when the dialog had already been answered.
bool answer(const std::shared_ptr<PendingDialog>& pending, Choice choice) {
  auto& b = book();
  {
    std::lock_guard lock(b.mutex);
    if (pending->answered) return false;
    pending->answered = true;
    std::erase(b.waiting, pending);
  }
  pending->done.set_value(std::move(choice));
  return true;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const auto pending = *static_cast<std::shared_ptr<PendingDialog>*>(data);
  Choice choice;
  if (response == GTK_RESPONSE_ACCEPT) {
    choice.emplace();
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it; it = it->next) {
      GFile* file = G_FILE(it->data);
      DialogSelection selection;
      g_autofree char* uri = g_file_get_uri(file);
      if (uri) selection.uri = uri;
      if (g_autofree char* path = g_file_get_path(file)) {
        selection.path = fs::path(path);
        pending->scope->allow(*selection.path);
      }
      choice->push_back(std::move(selection));
    }
    g_slist_free_full(files, g_object_unref);
  }
  // Null when exit is closing the dialog; that path then drops our reference.
  const bool owned = std::exchange(pending->dialog, nullptr) != nullptr;
  answer(pending, std::move(choice));
  if (owned) g_object_unref(dialog);  // drops the signal handler and with it `data`
}

// Runs on the main thread.
void open_dialog(const FileDialogRequest& request, const std::shared_ptr<PendingDialog>& pending) {
  {
    std::lock_guard lock(book().mutex);
    if (pending->answered) return;  // cancelled before it could be shown
  }
  GtkWindow* parent = nullptr;
  if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
    parent = gtk_application_get_active_window(GTK_APPLICATION(app));
  const bool saving = request.action == FileDialogRequest::Action::SaveFile;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, gtk_action(request.action),
                                  saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (request.action == FileDialogRequest::Action::ChooseFolders) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (saving && !request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  // A save replaces the file it names: the user confirms that first.
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  if (!request.filter_extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    for (const auto& ext : request.filter_extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  pending->dialog = dialog;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), new std::shared_ptr<PendingDialog>(pending),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingDialog>*>(data); },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkFileDialogs final : public FileDialogs {
 public:
  explicit GtkFileDialogs(std::shared_ptr<FileAccessScope> scope) : scope_(std::move(scope)) {}

  Choice show(const FileDialogRequest& request) override {
    if (scripted_file_dialog) {
      if (auto scripted = scripted_file_dialog(request, *scope_)) return std::move(*scripted);
    }
    auto pending = std::make_shared<PendingDialog>();
    pending->scope = scope_;
    auto chosen = pending->done.get_future();
    {
      auto& b = book();
      std::lock_guard lock(b.mutex);
      if (b.closed) return std::nullopt;  // exiting: nobody is left to answer
      b.waiting.push_back(pending);
    }
    post_main([request, pending] { open_dialog(request, pending); });
    return chosen.get();
  }

 private:
  std::shared_ptr<FileAccessScope> scope_;
};

}  // namespace

constinit ScriptedFileDialog scripted_file_dialog = nullptr;

void cancel_file_dialogs() {
  std::vector<std::shared_ptr<PendingDialog>> waiting;
  {
    auto& b = book();
    std::lock_guard lock(b.mutex);
    b.closed = true;
    waiting = b.waiting;
  }
  for (const auto& pending : waiting) {
    answer(pending, std::nullopt);
    if (GtkFileChooserNative* dialog = std::exchange(pending->dialog, nullptr)) {
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
      g_object_unref(dialog);
    }
  }
}

std::shared_ptr<FileDialogs> make_gtk_file_dialogs(std::shared_ptr<FileAccessScope> scope) {
  return std::make_shared<GtkFileDialogs>(std::move(scope));
}

}  // namespace velmar
