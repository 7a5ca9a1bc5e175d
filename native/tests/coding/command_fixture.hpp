/*
 * Builds the world that the command tests share: SetUp creates a config folder, puts the state,
 * the rules and a scripted picker into the context, registers the handlers, then writes the
 * owner's conversation and a project of two files. A test sets dialogs->answer before it selects,
 * and call() sends a named command through the handlers and waits for its result. The picker is
 * shared with the context, so a later change of answer takes effect and the recorded requests can
 * be read back.
 */
#pragma once
// The coding commands as the window calls them, through the dispatch: a
// conversation on disk for the owner check, the folder picker through the
// dialog seam, and a small real project to select.
#include "coding/change_commands.hpp"
#include "coding/coding_commands.hpp"
#include "coding_fixture.hpp"
#include "conversations/conversation_world.hpp"
#include "fs/file_dialog.hpp"

namespace velmar::coding::testing {

class ScriptedFolder final : public FileDialogs {
 public:
  DialogChoice show(const FileDialogRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  DialogChoice answer;
  std::vector<FileDialogRequest> requests;
};

class CodingCommands : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    fs::create_directories(tmp / "config");
    ::chmod((tmp / "config").c_str(), 0700);
    state = ctx.states().manage(std::make_shared<CodingState>(tmp / "config"));
    auto rules = std::make_shared<SelectionRules>();
    rules->private_roots.push_back(tmp / "config");
    ctx.states().manage(rules);
    // The type is spelled out so that the picker is stored as FileDialogs and not as
    // ScriptedFolder.
    ctx.states().manage<FileDialogs>(dialogs);
    register_coding_handlers(handlers);
    register_change_handlers(handlers);
    const auto doc = make_owner("notes");
    const auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
    owner = {"owner-doc", "doc-1", test::kId, fs::canonical(doc), fs::canonical(conversation)};
    project = tmp / "hello";
    testing::write_file(project / "Makefile", "all:\n\ttrue\n");
    testing::write_file(project / "main.c", "int main(void) { return 0; }\n");
  }
  Result<Json, Json> call(const char* name, Json payload, const char* window = "main") {
    return dispatch_and_wait(handlers, ctx, name, std::move(payload), window);
  }

  test::TempDir tmp;
  std::shared_ptr<CodingState> state;
  std::shared_ptr<ScriptedFolder> dialogs = std::make_shared<ScriptedFolder>();
  RunOwner owner;
  fs::path project;
};

}  // namespace velmar::coding::testing
