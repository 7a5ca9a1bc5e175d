/*
 * Runs the picker commands against scripted dialogs and checks what each asks, answers and grants.
 * A test queues choices, runs a command body through the fixture, then reads the recorded
 * requests, the answer and the grants in the registry's snapshot. Choices are used up in order, so
 * they must be queued in the order the commands run. Two tests build a context of their own, for a
 * registry that is read-only and for one without dialogs. The last tests cover the authorization
 * status command and the role words it accepts.
 */
#include "fs/pickers.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "catalogue/catalogue.hpp"
#include "catalogue/decode_args.hpp"
#include "fs/file_shell_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using Action = FileDialogRequest::Action;
using catalogue::Answer;

using Choice = std::optional<std::vector<DialogSelection>>;

// Answers each dialog with the next scripted choice and keeps the requests.
class ScriptedDialogs : public FileDialogs {
 public:
  // The request is recorded before a choice is taken, so a cancelled dialog counts as shown. When
  // the queue is empty the answer is an empty optional, the same as a cancel, so a test that
  // queues too few choices sees null answers rather than a hang.
  Choice show(const FileDialogRequest& request) override {
    // One lock covers both the queue and the list. The tests touch them without it, which works
    // because they do so before a command starts or after it has answered.
    std::lock_guard lock(mutex_);
    requests.push_back(request);
    Choice next = choices.empty() ? Choice{} : choices.front();
    if (!choices.empty()) choices.pop_front();
    return next;
  }
  std::mutex mutex_;
  std::deque<Choice> choices;
  std::vector<FileDialogRequest> requests;
};

// Builds a choice of plain paths, with the URI text left empty; the test for URIs writes its
// selections out by hand instead.
Choice paths(std::initializer_list<fs::path> list) {
  std::vector<DialogSelection> out;
  for (const auto& p : list) out.push_back({p, ""});
  return out;
}

class PickersTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    dialogs = std::make_shared<ScriptedDialogs>();
    // The type argument registers the script under the interface, not under its own class, so that
    // a lookup of FileDialogs finds it. The fixture keeps a second pointer to the same object to
    // queue choices and read requests.
    ctx.states().manage<FileDialogs>(dialogs);
  }
  // Takes a new snapshot on each call, so the result shows the grants at that moment and does not
  // change with later commands.
  Json grants() { return to_json(*registry->snapshot())["grants"]; }
  std::shared_ptr<ScriptedDialogs> dialogs;
};

using Body = boost::asio::awaitable<Answer> (*)(catalogue::CommandContext&, catalogue::CommandArgs);

// One picker call with the dialog it must show and the role it must grant. The name becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct PickerCase {
  const char* name;
  Body body;
  nlohmann::json args;
  Action action;
  const char* title;
  const char* suggested;
  bool markdown_filter;
  bool choose_folder;  // the choice is a folder, else a file
  const char* role;
};

class PickerDialogTest : public PickersTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(PickerDialogTest, ShowsItsDialogAndGrantsTheChoice) {
  const auto& c = GetParam();
  const fs::path chosen = c.choose_folder ? root() / "folder" : root() / "notes.md";
  // The chosen entry is made on disk first, as a folder or a file, since the expected kind in the
  // answer follows from it.
  if (c.choose_folder) fs::create_directories(chosen);
  else write_file(chosen, "# Notes\n");
  dialogs->choices.push_back(paths({chosen}));

  Answer answer = run(c.body, c.args);
  ASSERT_TRUE(answer) << answer.error().dump();

  // Exactly one dialog per command; the assertion also guards the index on the next line.
  ASSERT_EQ(dialogs->requests.size(), 1u);
  const auto& request = dialogs->requests[0];
  EXPECT_EQ(request.action, c.action);
  EXPECT_EQ(request.title, c.title);
  EXPECT_EQ(request.suggested_name, c.suggested);
  if (c.markdown_filter) {
    EXPECT_EQ(request.filter_name, "Markdown");
    EXPECT_EQ(request.filter_extensions, (std::vector<std::string>{"md", "markdown"}));
  } else {
    EXPECT_TRUE(request.filter_extensions.empty());
  }

  // The workspace picker can grant several folders and answers with an array, the others with a
  // single object. Taking the first element lets one comparison serve both.
  Json selection = answer->is_array() ? (*answer)[0] : *answer;
  EXPECT_EQ(selection, (Json{{"path", chosen.string()}, {"role", c.role}, {"kind", c.choose_folder ? "directory" : "file"}}));
  EXPECT_EQ(grants().back()["role"], c.role);
}

// The folder argument opens a folder chooser only when it is true: absent, null and false all lead
// to the same file dialog. The open and save pickers for Markdown differ in action, title and
// suggested name, but both filter by extension and grant the single_file role.
INSTANTIATE_TEST_SUITE_P(
    AllPickers, PickerDialogTest,
    ::testing::Values(
        PickerCase{"home", pick_home_grant, {}, Action::ChooseFolder, "Choose Velmar home folder", "", false, true, "home"},
        PickerCase{"workspace", pick_workspace_grants, {}, Action::ChooseFolders, "Choose Velmar workspace folders", "",
                   false, true, "workspace"},
        PickerCase{"resource_folder", pick_local_resource_grant, {{"folder", true}}, Action::ChooseFolder,
                   "Choose folder resource", "", false, true, "local_resource"},
        PickerCase{"resource_file_absent", pick_local_resource_grant, {}, Action::OpenFile, "Choose local resource", "",
                   false, false, "local_resource"},
        PickerCase{"resource_file_null", pick_local_resource_grant, {{"folder", nullptr}}, Action::OpenFile,
                   "Choose local resource", "", false, false, "local_resource"},
        PickerCase{"resource_file_false", pick_local_resource_grant, {{"folder", false}}, Action::OpenFile,
                   "Choose local resource", "", false, false, "local_resource"},
        PickerCase{"single_file", pick_single_file_grant, {}, Action::OpenFile, "Open Markdown file", "", true, false,
                   "single_file"},
        PickerCase{"document_destination", pick_document_destination_grant, {}, Action::SaveFile, "Save Markdown file",
                   "Untitled.md", true, false, "single_file"},
        PickerCase{"backup_folder", pick_backup_folder_grant, {}, Action::ChooseFolder,
                   "Choose backup or recovery folder", "", false, true, "backup_destination"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickersTest, CancelAnswersNullAndWritesNothing) {
  for (Body body : {pick_home_grant, pick_workspace_grants, pick_local_resource_grant, pick_single_file_grant,
                    pick_document_destination_grant, pick_backup_folder_grant}) {
    // One cancel is queued for each body. A cancel is a successful answer holding null, so the
    // page can tell it from a refusal.
    dialogs->choices.push_back(std::nullopt);
    Answer answer = run(body);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
  }
  // The grant file does not exist until something is granted, so its absence after six cancels
  // shows that none of them saved anything.
  EXPECT_FALSE(fs::exists(registry->grant_file()));
}

TEST_F(PickersTest, ConfigurationFolderIsRefused) {
  // The home picker gets the folder itself and the workspace picker a path below it, which is
  // never created; both must be refused.
  dialogs->choices.push_back(paths({registry->config_dir()}));
  dialogs->choices.push_back(paths({registry->config_dir() / "inside"}));
  for (Body body : {pick_home_grant, pick_workspace_grants}) {
    Answer answer = run(body);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error()["code"], "access_denied");
  }
}

TEST_F(PickersTest, SecondHomeReplacesTheFirstAndWorkspaceIsKeptOnce) {
  fs::create_directories(root() / "a");
  fs::create_directories(root() / "b");
  // Traced: home takes a, then b replaces it, leaving one home grant; workspace takes a, and
  // taking a again adds nothing. The list ends as home b, workspace a.
  dialogs->choices = {paths({root() / "a"}), paths({root() / "b"}), paths({root() / "a"}), paths({root() / "a"})};
  ASSERT_TRUE(run(pick_home_grant));
  ASSERT_TRUE(run(pick_home_grant));
  ASSERT_TRUE(run(pick_workspace_grants));
  ASSERT_TRUE(run(pick_workspace_grants));
  Json list = grants();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["role"], "home");
  EXPECT_EQ(list[0]["path"], (root() / "b").string());
  EXPECT_EQ(list[1]["role"], "workspace");
}

TEST_F(PickersTest, WorkspaceStopsAtTheFirstFailedFolder) {
  fs::create_directories(root() / "one");
  fs::create_directories(root() / "three");
  // The refused folder stands between two good ones. The first is already granted when the refusal
  // comes and stays granted, the third is never reached, so the command answers with an error and
  // yet leaves one grant behind.
  dialogs->choices.push_back(paths({root() / "one", registry->config_dir(), root() / "three"}));
  Answer answer = run(pick_workspace_grants);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["code"], "access_denied");
  Json list = grants();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path"], (root() / "one").string());
}

TEST_F(PickersTest, SaveDialogGrantsANewNameExactly) {
  // The test writes no file here, as a save dialog may name one that does not exist yet; the
  // answer must still call it a file.
  const fs::path fresh = root() / "New plan.md";
  dialogs->choices.push_back(paths({fresh}));
  Answer answer = run(pick_document_destination_grant);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["kind"], "file");
  std::array<GrantRole, 1> single{GrantRole::SingleFile};
  EXPECT_TRUE(registry->authorize_resolved(fresh, single));
  // The grant is for the one name chosen, so a sibling in the same folder stays refused.
  EXPECT_FALSE(registry->authorize_resolved(root() / "Other.md", single));
}

TEST_F(PickersTest, ChosenFolderResourceCoversOnlyItself) {
  fs::create_directories(root() / "assets");
  dialogs->choices.push_back(paths({root() / "assets"}));
  ASSERT_TRUE(run(pick_local_resource_grant, {{"folder", true}}));
  std::array<GrantRole, 1> resource{GrantRole::LocalResource};
  EXPECT_TRUE(registry->authorize_resolved(root() / "assets", resource));
  // Unlike a workspace grant, a resource grant on a folder does not reach what lies inside it.
  EXPECT_FALSE(registry->authorize_resolved(root() / "assets" / "a.png", resource));
}

TEST_F(PickersTest, UrisAreGrantedOnlyWhenLocal) {
  write_file(root() / "a.md", "a");
  // The path starts with a slash, so the URI has three in a row and an empty host, the form of a
  // local file.
  const std::string uri = "file://" + (root() / "a.md").string();
  // With no path in the selection, the picker has only the URI to go by. The second one names a
  // host and another scheme, so it has no local path and ends in an error.
  dialogs->choices.push_back(std::vector<DialogSelection>{{std::nullopt, uri}});
  dialogs->choices.push_back(std::vector<DialogSelection>{{std::nullopt, "sftp://host/a.md"}});
  Answer local = run(pick_single_file_grant);
  ASSERT_TRUE(local) << local.error().dump();
  EXPECT_EQ((*local)["path"], (root() / "a.md").string());
  Answer remote = run(pick_single_file_grant);
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error()["message"], "Selected path is invalid: URL is not a valid path");
}

TEST_F(PickersTest, ReadOnlyRegistryRefusesAfterTheDialogAndStillLists) {
  test::TempDir other;
  fs::create_directories(other / "docs");
  fs::create_directories(other / "config");
  // Written before the load, which reads it. An unsupported schema does not make the load fail:
  // the registry comes back read-only and keeps the reason.
  write_file(other / "config" / "native-grants.json", "{\"schemaVersion\": 2, \"grants\": []}");
  auto loaded = GrantRegistry::load(other / "config", other / "docs");
  ASSERT_TRUE(loaded);
  test::RunningContext ro;
  ro.states().manage(*loaded);
  ro.states().manage<FileDialogs>(dialogs);
  dialogs->choices.push_back(paths({root()}));
  catalogue::CommandArgs none(nlohmann::json::object(), "main");
  // The fixture's run works on its own context, so this test drives the coroutine itself. Asio's
  // co_spawn passes a default-built value beside an exception, so the result type needs a default
  // constructor, which the optional gives. The lambda captures by reference; get() blocks until
  // the coroutine is done, so the locals outlive it.
  auto holder = [&]() -> boost::asio::awaitable<std::optional<Answer>> { co_return co_await pick_home_grant(ro, none); };
  Answer picked = *boost::asio::co_spawn(ro.runtime().tasks(), holder, boost::asio::use_future).get();
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error()["message"], "Native grants are read-only: native grant schema 2 is not supported");
  // The dialog was shown once, so the refusal comes when the grant is saved, not before the user
  // is asked.
  EXPECT_EQ(dialogs->requests.size(), 1u);

  Answer listed = list_native_grants(ro, none);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["grants"], Json::array());
  EXPECT_EQ((*listed)["registryReadOnlyReason"], "native grant schema 2 is not supported");
}

TEST_F(PickersTest, WithoutDialogsNothingIsGranted) {
  test::RunningContext bare;
  // Only the registry is registered here, so the error can come from nothing but the absent
  // dialogs.
  bare.states().manage(registry);
  catalogue::CommandArgs none(nlohmann::json::object(), "main");
  auto holder = [&]() -> boost::asio::awaitable<std::optional<Answer>> { co_return co_await pick_home_grant(bare, none); };
  Answer picked = *boost::asio::co_spawn(bare.runtime().tasks(), holder, boost::asio::use_future).get();
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error()["message"], "File dialogs are unavailable");
  EXPECT_FALSE(fs::exists(registry->grant_file()));
}

TEST_F(PickersTest, AuthorizationStatusAnswersAndRefuses) {
  grant_root();
  auto status = [&](nlohmann::json args) -> Answer {
    // Arguments pass through the catalogue's decoder before the body sees them, so a role outside
    // its list is stopped there. Decoder errors are bare strings while the body's errors are
    // objects, which is how the checks below tell the two apart.
    auto decoded = catalogue::decode_args(catalogue::command_entry(catalogue::CommandId::authorization_status),
                                          catalogue::Payload{std::move(args), false}, "main");
    if (!decoded) return catalogue::answer_error_text(std::move(decoded).error());
    return authorization_status(ctx, *decoded);
  };
  // x.md is never created: the granted folder above it is enough to authorize it.
  Answer granted = status({{"path", (root() / "x.md").string()}, {"role", "workspace"}});
  ASSERT_TRUE(granted);
  EXPECT_EQ((*granted)["authorized"], true);
  EXPECT_EQ((*granted)["source"], "persisted");

  // The role is a valid word, so decoding succeeds and the refusal comes from the body, as an
  // object with a message.
  Answer relative = status({{"path", "notes/x.md"}, {"role", "home"}});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error()["message"], "Path must be absolute");

  Answer bad_role = status({{"path", "/x"}, {"role", "owner"}});
  ASSERT_FALSE(bad_role);
  ASSERT_TRUE(bad_role.error().is_string());
  EXPECT_TRUE(bad_role.error().get<std::string>().starts_with("invalid args `role` for command `authorization_status`"));
}

// The decoder refuses every role word but the catalogue's, so those must be
// all the registry's roles, in their order.
TEST(AuthorizationStatusRoles, CatalogueWordsAreTheGrantRoles) {
  const catalogue::ArgEntry& role =
      catalogue::command_entry(catalogue::CommandId::authorization_status).args[1];
  // The argument is picked by position, so its key is checked first; if the catalogue's order
  // changed, the test would stop here instead of comparing another argument's words.
  ASSERT_EQ(role.key, "role");
  for (std::size_t i = 0; i < role.values.size(); ++i) {
    auto mapped = grant_role_from_word(role.values[i]);
    ASSERT_TRUE(mapped) << role.values[i];
    EXPECT_EQ(static_cast<std::size_t>(*mapped), i) << role.values[i];
  }
  // The loop shows that each word maps to its index; this shows that no role is left over.
  // TransferDestination is taken as the last role, so its value plus one is the count, and a role
  // added after it must be named here instead.
  EXPECT_EQ(role.values.size(), static_cast<std::size_t>(GrantRole::TransferDestination) + 1);
}

}  // namespace
}  // namespace velmar
