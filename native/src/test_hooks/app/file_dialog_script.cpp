/*
 * Answers a file dialog request from a script: the request is logged first, then the script is
 * parsed and its entries become selections. The nested optional keeps two cases apart: an unset
 * outer one means no script, a set outer one with nothing inside means a dialog without a choice.
 */
#include "test_hooks/app/file_dialog_script.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/json.hpp"

namespace velmar::test_hooks {

namespace {

namespace fs = std::filesystem;

const char* action_word(FileDialogRequest::Action action) {
  switch (action) {
    case FileDialogRequest::Action::ChooseFolder: return "choose_folder";
    case FileDialogRequest::Action::ChooseFolders: return "choose_folders";
    case FileDialogRequest::Action::OpenFile: return "open_file";
    case FileDialogRequest::Action::SaveFile: return "save_file";
  }
  return "";
}

}  // namespace

std::optional<DialogChoice> scripted_choice(const FileDialogRequest& request, FileAccessScope& scope) {
  const char* script = std::getenv("VELMAR_TEST_PICKER_SCRIPT");
  if (!script || !*script) return std::nullopt;
  std::ofstream(std::string(script) + ".log", std::ios::app)
      << Json{{"action", action_word(request.action)}, {"title", request.title},
              {"suggestedName", request.suggested_name}, {"filter", request.filter_extensions}}
             .dump()
      << '\n';
  std::stringstream text;
  text << std::ifstream(script).rdbuf();
  Json answer = Json::parse(text.str(), nullptr, false);
  // JSON null, broken JSON and an unreadable file all end here, since parsing does not throw.
  if (!answer.is_array()) return DialogChoice{};
  DialogChoice choice;
  // Set before the loop, so an empty array gives an empty list, not a missing choice.
  choice.emplace();
  for (const auto& item : answer) {
    if (!item.is_string()) continue;
    std::string entry = item.get<std::string>();
    DialogSelection selection;
    // "/tmp/a" becomes a path and is also allowed in the scope; an entry without the leading slash
    // is kept as a URI and leaves the scope unchanged.
    if (entry.starts_with('/')) {
      selection.path = fs::path(entry);
      scope.allow(*selection.path);
    } else {
      selection.uri = entry;
    }
    choice->push_back(std::move(selection));
  }
  return choice;
}

}  // namespace velmar::test_hooks
