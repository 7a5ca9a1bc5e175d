// Review, apply and file reads as the window calls them: a real small
// project is selected, a fake agent changes the copy, and what reaches the
// user's folder is checked with `diff -r` and `sha256sum` of the real trees.
#include <unistd.h>

#include <future>

#include "coding/lease.hpp"
#include "coding/reference_file.hpp"
#include "coding/run_commands.hpp"
#include "coding/stop.hpp"
#include "coding_review/peers.hpp"
#include "command_fixture.hpp"
#include "fs/revision.hpp"

namespace velmar::coding::testing {
namespace {

// Builds 26 bytes: 21 from the literal, the variant, then 4 more. The lengths are passed by hand
// because the data holds NUL bytes, which would end a plain C string early. png('a') and png('z')
// have the same size and differ in the one byte at index 21, so a change between them shows in the
// content and not in the length.
std::string png(char variant) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 21);
  b.push_back(variant);
  b.append("\xff\xfe\x00\x80", 4);
  return b;
}

constexpr const char* kMain = "int main(void) { return helper(); }\n";

// Starts each test with a project that is already selected, so token and copy are valid from the
// first line of the body. Tests edit copy to play the agent and project to play the user.
class ChangeCommands : public CodingCommands {
 protected:
  // The base SetUp must run first: it creates project, state and dialogs. The files are written
  // before the select because that call makes the copy. Six of the eight files are copied,
  // counting Makefile and main.c from the base. If the ASSERT fails, gtest skips the test body.
  void SetUp() override {
    CodingCommands::SetUp();
    write_file(project / "src/util.h", "static int helper(void) { return 0; }\n");
    write_file(project / "scripts/run.sh", "#!/bin/sh\nmake\n", 0755);
    write_file(project / "assets/logo.png", png('a'));
    write_file(project / "README.md", "# Hello ✓\n");
    write_file(project / ".env", "TOKEN=secret");                      // never copied
    write_file(project / "node_modules/pad/index.js", "exports.x=1;\n");  // never copied
    dialogs->answer = std::vector<DialogSelection>{{project, ""}};
    auto selected = call("coding_workspace_select", {{"owner", owner.to_json()}});
    ASSERT_TRUE(selected) << selected.error().dump();
    token = (*selected)["token"];
    copy = state->root() / token / "project";
  }

  // What an agent does in the copy: every kind of change.
  void agent_changes() {
    // Leaves seven changed paths: three modified, extra.c added, README.md deleted, and the move
    // of util.h, which a review reports as one deletion and one addition. Makefile stays as it
    // was, and the refusal cases rely on that.
    write_file(copy / "main.c", kMain);
    write_file(copy / "lib/deep/extra.c", "int extra(void) { return 7; }\n");
    fs::remove(copy / "README.md");
    fs::create_directories(copy / "include");
    fs::rename(copy / "src/util.h", copy / "include/util.h");
    write_file(copy / "assets/logo.png", png('z'));
    write_file(copy / "scripts/run.sh", "#!/bin/sh\nmake -j2\n", 0700);
  }

  Json args(Json more = Json::object()) {
    more["owner"] = owner.to_json();
    more["token"] = token;
    return more;
  }
  std::string review_revision() {
    auto r = call("coding_workspace_review", args());
    return r ? std::string((*r)["revision"]) : "review failed: " + r.error().dump();
  }
  Result<Json, Json> apply(const std::string& revision, const std::vector<std::string>& paths) {
    return call("coding_workspace_apply", args({{"revision", revision}, {"paths", paths}}));
  }
  std::map<std::string, std::string> project_files() { return test::sha256sum_map(project); }

  std::string token;
  fs::path copy;
};

TEST_F(ChangeCommands, AppliedChangesAreExactlyWhatReachesTheProjectAndSurviveARestart) {
  agent_changes();
  auto reviewed = call("coding_workspace_review", args());
  ASSERT_TRUE(reviewed) << reviewed.error().dump();
  // The pairs are compared in order. Paths are sorted by their bytes, so README.md comes before
  // assets because uppercase letters have lower codes. The index 1 used below for the logo depends
  // on this order.
  std::vector<std::pair<std::string, std::string>> listed;
  for (const Json& c : (*reviewed)["changes"]) listed.emplace_back(c["path"], c["kind"]);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"README.md", "deleted"},        {"assets/logo.png", "modified"}, {"include/util.h", "added"},
      {"lib/deep/extra.c", "added"},   {"main.c", "modified"},          {"scripts/run.sh", "modified"},
      {"src/util.h", "deleted"}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(reviewed->begin().key(), "revision");
  EXPECT_EQ((*reviewed)["changes"][1]["binary"], true);

  // Everything but the new library, in an order of the user's choosing.
  const std::vector<std::string> chosen = {"src/util.h", "main.c",          "include/util.h", "README.md",
                                           "scripts/run.sh", "assets/logo.png"};
  auto applied = apply((*reviewed)["revision"], chosen);
  ASSERT_TRUE(applied) << applied.error().dump();
  EXPECT_EQ(*applied, (Json{{"applied", chosen}}));

  // The project now differs from the copy only by what was left: the
  // unapplied folder and the entries a copy never holds.
  EXPECT_EQ(test::differing_paths(tmp.path(), project, copy), (std::set<std::string>{".env", "lib", "node_modules"}));
  // The comparison above looks at contents and not at modes, so the permission bits need their own
  // check: run.sh has 0700 in the copy and had 0755 in the project.
  struct stat st{};
  ASSERT_EQ(::stat((project / "scripts/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "a replaced file keeps the project's permission bits";

  auto again = call("coding_workspace_review", args());
  ASSERT_TRUE(again) << again.error().dump();
  ASSERT_EQ((*again)["changes"].size(), 1u);
  EXPECT_EQ((*again)["changes"][0]["path"], "lib/deep/extra.c");

  // A new process: a fresh state reads the moved baseline from the
  // reference file, and selecting the project again offers only the change
  // that was not applied.
  CodingState restarted(tmp / "config");
  auto reference = stored(restarted, owner);
  ASSERT_TRUE(reference && *reference) << (reference ? "no reference" : reference.error().text());
  EXPECT_EQ((*reference)->baseline.at("main.c"), revision_for_bytes(kMain));
  EXPECT_FALSE((*reference)->baseline.contains("README.md"));
  EXPECT_FALSE((*reference)->baseline.contains("src/util.h"));
  EXPECT_TRUE((*reference)->baseline.contains("include/util.h"));
  // Six files were copied; README.md and src/util.h left the baseline and include/util.h joined
  // it, so 6 - 2 + 1 = 5. The unapplied extra.c is not counted, here or in the fileCount below,
  // although the copy holds it.
  EXPECT_EQ((*reference)->baseline.size(), 5u);

  state->workspaces().clear();
  auto reselected = call("coding_workspace_select", {{"owner", owner.to_json()}});
  ASSERT_TRUE(reselected) << reselected.error().dump();
  EXPECT_EQ((*reselected)["token"], token) << "the unchanged project gets its workspace back";
  EXPECT_EQ((*reselected)["fileCount"], 5);
  auto after_restart = call("coding_workspace_review", args());
  ASSERT_TRUE(after_restart) << after_restart.error().dump();
  ASSERT_EQ((*after_restart)["changes"].size(), 1u);
  EXPECT_EQ((*after_restart)["changes"][0]["path"], "lib/deep/extra.c");
}

// An apply compares the chosen files in the project with the reviewed baseline before it writes.
// The conflict carries the revision now on disk, and the same review can be used again for paths
// that still match.
TEST_F(ChangeCommands, AFileTheUserChangedAfterTheReviewIsRefusedAndTheRestStaysApplicable) {
  agent_changes();
  const std::string revision = review_revision();
  const std::string mine = "int main(void) { return 1; } /* the user's */\n";
  write_file(project / "main.c", mine);
  const auto before = project_files();

  // run.sh is listed first and would pass its check. An apply that wrote file by file while
  // checking would have changed it before it reached main.c.
  auto refused = apply(revision, {"scripts/run.sh", "main.c"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(test::error_of(refused), (nlohmann::json{{"code", "revision_conflict"},
                                                     {"path", (fs::canonical(project) / "main.c").string()},
                                                     {"currentRevision", revision_for_bytes(mine)}}));
  EXPECT_EQ(project_files(), before) << "nothing is written when one file fails its check";

  auto rest = apply(revision, {"scripts/run.sh"});
  ASSERT_TRUE(rest) << rest.error().dump();
  EXPECT_EQ(read_file(project / "scripts/run.sh"), "#!/bin/sh\nmake -j2\n");
  EXPECT_EQ(read_file(project / "main.c"), mine);
}

TEST_F(ChangeCommands, ApplyRefusesAnythingButTheCurrentReviewsChangedPaths) {
  agent_changes();
  const std::string seen = review_revision();
  // The same path 101 times would break the rule against duplicates too. The expected message is
  // the other one, so the count is judged before the paths.
  std::vector<std::string> many(101, "main.c");
  const struct {
    const char* label;
    bool agent_moves_on;
    std::vector<std::string> paths;
    const char* message;
  } cases[] = {
      {"no paths", false, {}, "The coding review changed; review the files again before Apply"},
      {"101 paths", false, many, "The coding review changed; review the files again before Apply"},
      {"twice", false, {"main.c", "main.c"}, "Apply only reviewed changed paths"},
      {"unchanged", false, {"Makefile"}, "Apply only reviewed changed paths"},
      {"outside", false, {"../hello/main.c"}, "Apply only reviewed changed paths"},
      // The agent changed one more file since the user looked.
      {"older review", true, {"main.c"}, "The coding review changed; review the files again before Apply"},
  };
  const auto before = project_files();
  for (const auto& c : cases) {
    // This edit gives the review a new revision and makes seen stale for good, so the case that
    // sets the flag must stay last.
    if (c.agent_moves_on) write_file(copy / "Makefile", "all:\n\tfalse\n");
    auto r = apply(seen, c.paths);
    EXPECT_EQ(test::error_of(r), test::invalid(c.message)) << c.label;
  }
  EXPECT_EQ(project_files(), before);
  auto reviewed_again = apply(review_revision(), {"Makefile"});
  EXPECT_TRUE(reviewed_again) << reviewed_again.error().dump();
}

TEST_F(ChangeCommands, ApplyWaitsForEveryHolderOfTheWorkspace) {
  agent_changes();
  const std::string revision = review_revision();
  const auto before = project_files();
  const nlohmann::json busy = {{"code", "busy"}, {"operation", "Stop coding and preview before applying changes"}};
  {
    // The lease lasts until the end of this block. It marks the workspace as held without keeping
    // its lock, which is why the apply can answer busy at once and the review can still run.
    auto lease = reserve(*state, owner, token, std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(lease) << lease.error().text();
    EXPECT_EQ(test::error_of(apply(revision, {"main.c"})), busy) << "an agent run or check holds it";
    EXPECT_TRUE(call("coding_workspace_review", args())) << "a review only reads";
  }
  const WorkspaceHandle handle = state->workspaces().at(token);
  {
    // The lock guards the state and must be released before the apply below, which takes the same
    // lock; keeping it would leave this thread waiting for itself.
    std::lock_guard held(handle->lock);
    // The flag is false, yet the apply answers busy: having a server is what counts, not the
    // flag's value.
    handle->state.server = std::make_shared<std::atomic<bool>>(false);
  }
  EXPECT_EQ(test::error_of(apply(revision, {"main.c"})), busy) << "a preview holds it";
  EXPECT_EQ(project_files(), before);
  {
    std::lock_guard held(handle->lock);
    handle->state.server.reset();
  }
  auto applied = apply(revision, {"main.c"});
  EXPECT_TRUE(applied) << applied.error().dump();
  EXPECT_EQ(read_file(project / "main.c"), kMain);
}

// A review or an apply holds the workspace's lock for its whole work; here
// the test holds it in their place. Stopping must not wait for it: the
// main thread answers the stop, and quitting stops everything.
TEST_F(ChangeCommands, StoppingAnswersAtOnceWhileAReviewOrApplyHoldsTheWorkspace) {
  register_run_handlers(handlers);
  const WorkspaceHandle handle = state->workspaces().at(token);
  auto run_flag = std::make_shared<std::atomic<bool>>(false);
  auto lease = reserve(*state, owner, token, run_flag);
  ASSERT_TRUE(lease) << lease.error().text();
  auto server_flag = std::make_shared<std::atomic<bool>>(false);
  auto server_wake = std::make_shared<sandbox::StopSignal>(server_flag);
  // Runs stopping on a second thread while this one holds the lock, and tells whether it ended
  // before the release. The 20 seconds are an upper bound: wait_for returns as soon as the call is
  // done.
  const auto answered_while_held = [&](auto stopping) {
    // Declared outside the locked block because the destructor of a future from std::async waits
    // for its task. Inside the block it could wait before the lock is released, and a stop that
    // needs the lock would hang the test.
    std::future<void> pending;
    bool at_once = false;
    {
      std::lock_guard held(handle->lock);
      pending = std::async(std::launch::async, stopping);
      at_once = pending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    pending.wait();  // after the release, so a stop that waits still ends
    return at_once;
  };
  Result<Json, Json> stopped = Json(nullptr);
  EXPECT_TRUE(answered_while_held([&] { stopped = call("coding_workspace_stop", args()); }))
      << "the stop waited for the workspace's holder";
  ASSERT_TRUE(stopped) << stopped.error().dump();
  EXPECT_EQ(*stopped, true);
  EXPECT_TRUE(run_flag->load()) << "the run holding the workspace is cancelled";

  {
    // Both locks are taken, lock first and then stop_lock, and the reset at the end keeps that
    // order. A stop does not wait for lock, so lock alone would not keep one out while the two
    // fields change.
    std::lock_guard held(handle->lock);
    std::lock_guard stopping(handle->stop_lock);
    handle->state.server = server_flag;
    handle->state.server_wake = server_wake;
  }
  EXPECT_TRUE(answered_while_held([&] { stop_all(ctx.states()); })) << "stop_all waited for the holder";
  EXPECT_TRUE(server_flag->load());
  EXPECT_TRUE(server_wake->raised());
  EXPECT_EQ(call("coding_workspace_stop", args()).value(), false) << "both were already raised";
  {
    std::lock_guard held(handle->lock);
    std::lock_guard stopping(handle->stop_lock);
    handle->state.server.reset();
    handle->state.server_wake.reset();
  }
}

TEST_F(ChangeCommands, AWorkspaceLeftHalfChangedByAFailedHolderIsRefused) {
  agent_changes();
  const std::string revision = review_revision();
  const auto before = project_files();
  const WorkspaceHandle handle = state->workspaces().at(token);
  try {
    std::lock_guard held(handle->lock);
    // No field of the workspace is touched here. The exception leaves while the guard is held, and
    // that release during stack unwinding is what makes the calls below find the workspace
    // unavailable.
    throw std::runtime_error("a holder failed midway");
  } catch (const std::runtime_error&) {
  }
  const Json calls[][2] = {
      {"coding_workspace_review", Json::object()},
      {"coding_workspace_apply", {{"revision", revision}, {"paths", Json::array({"main.c"})}}},
      {"coding_workspace_read", {{"path", "main.c"}}},
  };
  for (const auto& c : calls) {
    auto r = call(c[0].get<std::string>().c_str(), args(c[1]));
    EXPECT_EQ(test::error_of(r), test::invalid("Coding workspace unavailable")) << c[0];
  }
  EXPECT_EQ(project_files(), before);
}

// The path is the same but the folder is another one. The new main.c also differs from the
// baseline, so the expected message shows that the folder is checked before the revisions of its
// files.
TEST_F(ChangeCommands, ApplyRefusesAProjectFolderThatWasReplaced) {
  agent_changes();
  const std::string revision = review_revision();
  // Moving keeps the old folder in existence, so the file system cannot hand its inode to the new
  // one.
  fs::rename(project, tmp / "hello-moved");
  fs::create_directory(project);
  write_file(project / "main.c", "replacement\n");
  EXPECT_EQ(test::error_of(apply(revision, {"main.c"})),
            test::invalid("The selected project was replaced; select it again"));
  EXPECT_EQ(read_file(project / "main.c"), "replacement\n");
  EXPECT_EQ(read_file(tmp / "hello-moved" / "main.c"), "int main(void) { return 0; }\n");
}

TEST_F(ChangeCommands, ReadsOnlyTextFilesBeneathTheWorkingCopy) {
  agent_changes();
  write_file(tmp / "outside/secret.txt", "OUTSIDE\n");
  fs::create_directory_symlink(tmp / "outside", copy / "linked");
  fs::create_symlink(tmp / "outside/secret.txt", copy / "secret.txt");
  // 4194304 is 4 * 1024 * 1024. A file of just this size is read whole, and one byte more gives
  // limit_reached.
  const std::string big(4194304, 'x');
  write_file(copy / "big.txt", big);
  write_file(copy / "bigger.txt", big + "x");

  auto text = call("coding_workspace_read", args({{"path", "include/util.h"}}));
  ASSERT_TRUE(text) << text.error().dump();
  EXPECT_EQ(*text, (Json{{"path", "include/util.h"}, {"text", "static int helper(void) { return 0; }\n"}}));
  auto whole = call("coding_workspace_read", args({{"path", "big.txt"}}));
  ASSERT_TRUE(whole) << whole.error().dump();
  EXPECT_EQ((*whole)["text"].get<std::string>().size(), big.size());

  // secret.txt has neither code nor message, so the refusal alone is checked. The node_modules
  // file is not in the copy, yet the answer is about its name and is not not_found, so names are
  // judged first. README.md still exists in the project; it is not_found because reads look in the
  // copy, where the agent deleted it.
  const struct {
    const char* path;
    const char* code;
    const char* message;  // null: the code alone is checked
  } refused[] = {
      {"../hello/main.c", "invalid_argument", nullptr},
      {"src/../../outside/secret.txt", "invalid_argument", nullptr},
      {"linked/secret.txt", "invalid_argument", "Coding paths cannot traverse symlinks"},
      {"secret.txt", nullptr, nullptr},
      {"node_modules/pad/index.js", "invalid_argument", "Dependency, secret, and internal files cannot be applied"},
      {"assets/logo.png", "invalid_argument", "This coding file is binary"},
      {"bigger.txt", "limit_reached", nullptr},
      {"README.md", "not_found", nullptr},
  };
  for (const auto& r : refused) {
    auto answer = call("coding_workspace_read", args({{"path", r.path}}));
    ASSERT_FALSE(answer) << r.path;
    EXPECT_EQ(answer.error().dump().find("OUTSIDE"), std::string::npos) << r.path;
    if (r.code) {
      EXPECT_EQ(answer.error()["code"], r.code) << r.path << " " << answer.error().dump();
    }
    if (r.message) {
      EXPECT_EQ(answer.error()["message"], r.message) << r.path;
    }
  }
}

TEST_F(ChangeCommands, RefusesOtherWindowsAndOtherOwners) {
  agent_changes();
  const std::string revision = review_revision();
  // Differs from the real owner in the conversation's path alone, and the fixture writes no file
  // there, so the check against the disk fails.
  RunOwner forged = owner;
  forged.conversation_path = (root / "notes" / "Conversations" / "missing.md").string();
  const auto other_conversation = write_conversation("notes", test::kOtherId, test::ready_transcript(test::kOtherId));
  // A real second conversation, so it gets past the disk check and is refused because the token
  // belongs to another one.
  RunOwner stranger = owner;
  stranger.conversation_id = test::kOtherId;
  stranger.conversation_path = fs::canonical(other_conversation).string();

  const Json calls[][2] = {
      {"coding_workspace_review", Json::object()},
      {"coding_workspace_apply", {{"revision", revision}, {"paths", Json::array({"main.c"})}}},
      {"coding_workspace_read", {{"path", "main.c"}}},
  };
  const struct {
    const char* label;
    const RunOwner* who;
    const char* window;
    const char* message;  // null: refused by the owner check on disk
  } callers[] = {
      {"other window", &owner, "browser-controls", "Coding controls belong to the main webview"},
      {"forged owner", &forged, "main", nullptr},
      {"other conversation", &stranger, "main", "This coding workspace belongs to another conversation"},
  };
  const auto before = project_files();
  for (const auto& who : callers)
    for (const auto& c : calls) {
      // Not built with args(), which would put the real owner back in.
      Json payload = c[1];
      payload["owner"] = who.who->to_json();
      payload["token"] = token;
      auto r = call(c[0].get<std::string>().c_str(), payload, who.window);
      ASSERT_FALSE(r) << who.label << " " << c[0];
      if (who.message) {
        EXPECT_EQ(r.error()["message"], who.message) << who.label << " " << c[0];
      }
    }
  EXPECT_EQ(project_files(), before);
  EXPECT_TRUE(apply(revision, {"main.c"})) << "the owner itself still may";
}

}  // namespace
}  // namespace velmar::coding::testing
