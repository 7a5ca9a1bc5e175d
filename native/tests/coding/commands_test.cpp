// The two commands as the window calls them: the folder picker through the
// dialog seam, the owner checked against the disk, status live and after a
// restart.
#include "command_fixture.hpp"

namespace velmar::coding::testing {
namespace {

// The scripted picker's answer is left at its default, which stands for a dismissed dialog. The
// command then succeeds with null instead of failing, and not even the state's root folder is
// created.
TEST_F(CodingCommands, DismissingThePickerChangesNothing) {
  auto r = call("coding_workspace_select", {{"owner", owner.to_json()}});
  ASSERT_TRUE(r) << r.error().dump();
  EXPECT_TRUE(r->is_null());
  ASSERT_EQ(dialogs->requests.size(), 1u);
  EXPECT_EQ(dialogs->requests[0].title, "Choose the coding project for this chat");
  EXPECT_EQ(dialogs->requests[0].action, FileDialogRequest::Action::ChooseFolder);
  EXPECT_TRUE(state->workspaces().empty());
  EXPECT_FALSE(fs::exists(state->root()));
}

TEST_F(CodingCommands, SelectThenStatusNowAndAfterARestart) {
  // The answer holds no path, just a file URL. The host localhost is accepted, while the refusal
  // test below uses another host.
  dialogs->answer = std::vector<DialogSelection>{{std::nullopt, "file://localhost" + project.string()}};
  auto selected = call("coding_workspace_select", {{"owner", owner.to_json()}});
  ASSERT_TRUE(selected) << selected.error().dump();
  const std::string token = (*selected)["token"];
  EXPECT_EQ((*selected)["fileCount"], 2);
  EXPECT_EQ((*selected)["workspacePath"], (state->root() / token / "project").string());

  auto by_token = call("coding_workspace_status", {{"owner", owner.to_json()}, {"token", token}});
  ASSERT_TRUE(by_token) << by_token.error().dump();
  EXPECT_EQ(*by_token, *selected);
  auto by_owner = call("coding_workspace_status", {{"owner", owner.to_json()}});
  ASSERT_TRUE(by_owner);
  EXPECT_EQ(*by_owner, *selected);

  state->workspaces().clear();  // what a restart leaves
  auto remembered = call("coding_workspace_status", {{"owner", owner.to_json()}});
  ASSERT_TRUE(remembered) << remembered.error().dump();
  EXPECT_EQ((*remembered)["needsSelection"], true);
  EXPECT_TRUE((*remembered)["token"].is_null());
  EXPECT_EQ((*remembered)["fileCount"], 2);
  // The reference on disk answered by owner, with needsSelection and a null token. The old token
  // is refused because no live workspace stands behind it until the project is selected again.
  auto stale = call("coding_workspace_status", {{"owner", owner.to_json()}, {"token", token}});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error()["message"], "Select the coding project again; this local handle is no longer authorized");
}

// The first four cases fail on the window or the owner before the picker is shown, so one request
// is recorded in the end. The last has a valid window and owner and fails on the picker's answer,
// a file URL with a host other than localhost.
TEST_F(CodingCommands, RefusedCalls) {
  dialogs->answer = std::vector<DialogSelection>{{std::nullopt, "file://elsewhere" + project.string()}};
  RunOwner forged = owner;
  forged.conversation_path = (root / "notes" / "Conversations" / "missing.md").string();
  const struct {
    const char* name;
    Json payload;
    const char* window;
  } cases[] = {
      {"coding_workspace_select", {{"owner", owner.to_json()}}, "browser-controls"},
      {"coding_workspace_status", {{"owner", owner.to_json()}}, "browser-controls"},
      {"coding_workspace_select", {{"owner", forged.to_json()}}, "main"},
      {"coding_workspace_status", {{"owner", forged.to_json()}}, "main"},
      {"coding_workspace_select", {{"owner", owner.to_json()}}, "main"},
  };
  // Matched to cases by index, so both lists must keep the same order. A null entry checks the
  // refusal and leaves its message open.
  const char* messages[] = {"Coding controls belong to the main webview", "Coding controls belong to the main webview",
                            nullptr, nullptr, "Selected project path is invalid"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto r = call(cases[i].name, cases[i].payload, cases[i].window);
    ASSERT_FALSE(r) << i;
    if (messages[i]) {
      EXPECT_EQ(r.error()["message"], messages[i]) << i;
    }
  }
  EXPECT_EQ(dialogs->requests.size(), 1u) << "only the last call reached the picker";
  EXPECT_TRUE(state->workspaces().empty());
}

}  // namespace
}  // namespace velmar::coding::testing
