// Choosing a project: the copies it makes, the folders it refuses, and the
// registry's reuse of a workspace.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "coding/lease.hpp"
#include "coding/reference_file.hpp"
#include "coding_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"

namespace velmar::coding::testing {
namespace {

// Exit status of `diff -r`: 0 when the trees match, 1 when they differ, 2 when diff itself had
// trouble, and -1 when the shell did not exit normally. `excludes` is left unquoted so that it
// splits into separate options. The paths sit in single quotes, so spaces are fine but a path
// holding a single quote would break the command.
int diff_r(const fs::path& a, const fs::path& b, const std::string& excludes) {
  const std::string cmd = "diff -r " + excludes + " '" + a.string() + "' '" + b.string() + "' >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `workspacePath` names the working copy, the "project" folder. Its parent is the workspace
// folder, which also holds "baseline" and whose own name the registry tests compare through the
// token.
fs::path workspace_of(const Json& status) { return fs::path(status["workspacePath"].get<std::string>()).parent_path(); }

using Selection = CodingWorld;

TEST_F(Selection, RealProjectsAreCopiedTwiceWithoutDependenciesOrSecrets) {
  struct Case {
    fs::path project;
    std::string excludes;
    // Entries left out, counted once each however much they hold: build and .env make 2 for the C
    // project, and node_modules makes 1 whatever is inside it.
    std::uint64_t excluded;
  };
  const Case cases[] = {{c_project(), "-x build -x .env", 2}, {node_project(), "-x node_modules", 1}};
  for (const auto& c : cases) {
    // Each project gets its own owner. With a shared one the second selection would replace the
    // first, and the permission loop below would see only one workspace.
    auto r = select_project(c.project, owner_of(c.project.filename().string() + "-chat"));
    ASSERT_TRUE(r) << r.error().text();
    const fs::path ws = workspace_of(*r);
    EXPECT_EQ((*r)["projectPath"], c.project.string());
    EXPECT_EQ((*r)["needsSelection"], false);
    EXPECT_EQ((*r)["excludedCount"], c.excluded);
    EXPECT_EQ(diff_r(c.project, ws / "project", c.excludes), 0) << c.project;
    EXPECT_EQ(diff_r(c.project, ws / "baseline", c.excludes), 0) << c.project;
    // The workspace lies directly under the registry's root, open to its user alone (0700).
    EXPECT_EQ(ws.parent_path(), state->root());
    EXPECT_EQ(fs::status(ws).permissions(), fs::perms::owner_all);
  }
  // Owner execute survives; everything else is private to the user.
  for (const auto& [token, handle] : state->workspaces()) {
    // The baseline map is keyed by path relative to the project, so the same key finds the file in
    // the working copy.
    for (const auto& [rel, revision] : handle->state.reference.baseline) {
      const auto perms = fs::status(handle->state.path / "project" / rel).permissions();
      const bool script = rel == "scripts/run.sh";
      EXPECT_EQ(perms, script ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write) << rel;
    }
  }
}

// Each folder breaks one rule and otherwise carries a marker file, so that the expected refusal is
// the one that answers. `plain` is the exception: the missing marker is its fault.
TEST_F(Selection, RefusedFoldersChangeNothing) {
  const fs::path plain = tmp / "plain";
  write_file(plain / "notes.txt", "no marker");

  const fs::path many = tmp / "many";
  write_file(many / "Makefile", "");
  // 2,001 with the Makefile.
  for (int i = 1; i < 2001; ++i) write_file(many / ("f" + std::to_string(i)), "");

  const fs::path huge = tmp / "huge";
  write_file(huge / "Makefile", "");
  // Sixteen files of 4,194,304 bytes are 64 MiB together, and each is exactly at the 4 MiB limit
  // for one file. Only the extra byte written next goes over, so the total is what refuses this
  // folder.
  for (int i = 0; i < 16; ++i) write_file(huge / ("part" + std::to_string(i)), std::string(4194304, 'x'));
  write_file(huge / "one-more", "x");  // 64 MiB and one byte

  const fs::path big_file = tmp / "big-file";
  write_file(big_file / "Makefile", "");
  // One byte more than 4 MiB, in a tree far below the total limit.
  write_file(big_file / "data.bin", std::string(4194305, 'x'));

  const fs::path deep = tmp / "deep";
  write_file(deep / "Makefile", "");
  fs::path level = deep;
  // Builds 33 nested folders with no file in the deepest, so the folders alone must count towards
  // the 32 levels.
  for (int i = 0; i < 33; ++i) level /= "d";
  fs::create_directories(level);

  const fs::path control = tmp / "control";
  write_file(control / "Makefile", "");
  // A tab is a control character. The name is valid UTF-8, yet it refuses the whole project,
  // unlike the name with a bad byte in LinksAreLeftBehindAndNeverFollowed, which is only left out.
  write_file(control / "bad\tname.c", "");

  const fs::path inside = tmp / "config" / "somewhere";
  write_file(inside / "Makefile", "");

  const fs::path own_tree = tmp / "own-tree";
  write_file(own_tree / "Makefile", "");
  // This tree is not the configured source root, so it has to be recognised by this file.
  write_file(own_tree / "native/src/config/app_config.hpp", "kIdentifier = \"com.velmar.app\";");

  // The repository this build came from, even without its configuration
  // file, and reached through a link.
  const fs::path source_root = tmp / "source-root";
  write_file(source_root / "Makefile", "");
  // Set before the loop, so it is in force for every case, not only for the two that name this
  // folder.
  rules.source_root = source_root;
  // Refusing this one needs the link resolved before the comparison, since the link's own path
  // differs from `source_root`.
  fs::create_directory_symlink(source_root, tmp / "source-link");

  const fs::path holder = tmp.path();  // holds the configuration folder
  // Gives the temporary folder a marker of its own. Without it the refusal could come from the
  // missing marker instead of from the configuration folder inside.
  write_file(holder / "Makefile", "");

  // The byte 0xff never occurs in UTF-8. Here it is in the project's own path, which cannot be
  // left out as a file inside could, so the selection fails.
  const fs::path not_utf8 = tmp / "project-\xff";
  write_file(not_utf8 / "Makefile", "");

  const fs::path file = tmp / "a-file";
  write_file(file, "");

  const std::string markers =
      "Choose a project folder containing package.json, Cargo.toml, pyproject.toml, go.mod, .git, Makefile, or "
      "index.html";
  const std::string copies = "Coding source copies are limited to 2,000 files and 64 MiB; select a smaller project";
  const std::string own = "Velmar's private folders cannot be coding projects; choose an external coding project";
  const struct {
    fs::path project;
    NativeError::Code code;
    std::string text;
  } cases[] = {
      {plain, NativeError::Code::InvalidArgument, markers},
      {many, NativeError::Code::LimitReached, copies},
      {huge, NativeError::Code::LimitReached, copies},
      {big_file, NativeError::Code::LimitReached, "Coding files must be at most 4 MiB"},
      {deep, NativeError::Code::LimitReached, "Coding source trees are limited to 32 directory levels"},
      {control, NativeError::Code::InvalidArgument, "Coding paths must stay inside the selected project"},
      {inside, NativeError::Code::InvalidArgument, own},
      {holder, NativeError::Code::InvalidArgument, own},
      {own_tree, NativeError::Code::InvalidArgument,
       "Velmar development uses its repository restart helper; choose an external coding project"},
      {source_root, NativeError::Code::InvalidArgument,
       "Velmar development uses its repository restart helper; choose an external coding project"},
      {tmp / "source-link", NativeError::Code::InvalidArgument,
       "Velmar development uses its repository restart helper; choose an external coding project"},
      {not_utf8, NativeError::Code::InvalidArgument, "Cannot serialize coding reference"},
      {file, NativeError::Code::InvalidArgument, "Select a real project directory"},
      {tmp / "missing", NativeError::Code::IoError, ""},
  };
  // All cases share one owner and one registry, so the checks after the loop cover the traces of
  // every refusal together.
  for (const auto& c : cases) {
    auto r = select_project(c.project, owner);
    ASSERT_FALSE(r) << c.project;
    EXPECT_EQ(r.error().code, c.code) << c.project << ": " << r.error().text();
    // The wording sits in a different field for each kind of error: `limit` for a limit, `message`
    // for a bad argument, `operation` for a failed system call.
    const std::string& text = c.code == NativeError::Code::LimitReached      ? r.error().limit
                              : c.code == NativeError::Code::InvalidArgument ? r.error().message
                                                                             : r.error().operation;
    // The missing folder is compared with a fixed operation name instead of its table entry,
    // because it fails while the path is being resolved.
    EXPECT_EQ(text, c.code == NativeError::Code::IoError ? "Resolve selected coding project" : c.text) << c.project;
  }
  EXPECT_TRUE(state->workspaces().empty());
  // No workspace folder was made before the limits were known.
  std::size_t folders = 0;
  // Adds 1 for each entry not named "references", the folder that may exist without any workspace.
  for (const auto& e : fs::directory_iterator(state->root())) folders += e.path().filename() != "references";
  EXPECT_EQ(folders, 0u);
}

// The counterpart of the refusals above: a project that meets every limit exactly is accepted, so
// a check written with >= instead of > would fail here.
TEST_F(Selection, LimitsAreInclusive) {
  // 2,000 files, 64 MiB in all, one of 4 MiB exactly, one 32 levels down.
  const fs::path exact = tmp / "exact";
  write_file(exact / "Makefile", "");
  for (int i = 0; i < 16; ++i) write_file(exact / ("part" + std::to_string(i)), std::string(4194304, 'x'));
  fs::path level = exact;
  // 31 folders, so that leaf.c itself is at level 32.
  for (int i = 0; i < 31; ++i) level /= "d";
  write_file(level / "leaf.c", "");
  // 1 Makefile, 16 parts, 1 leaf and these 1,982 make 2,000. They are empty, so the total stays at
  // exactly 64 MiB.
  for (int i = 0; i < 1982; ++i) write_file(exact / ("f" + std::to_string(i)), "");
  auto r = select_project(exact, owner);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["fileCount"], 2000);
}

TEST_F(Selection, LinksAreLeftBehindAndNeverFollowed) {
  const fs::path project = c_project();
  write_file(tmp / "outside/secret.txt", "outside");
  fs::create_symlink(tmp / "outside", project / "linked-dir");
  fs::create_symlink(tmp / "outside/secret.txt", project / "linked-file");
  // A relative link whose target is inside the project. It is left out as well: the rule is about
  // links, not about where they lead.
  fs::create_symlink("hello.c", project / "inner-link");
  const std::string bad_name = std::string("bad-\xff-name.c");
  write_file(project / bad_name, "not UTF-8");
  ::mkfifo((project / "pipe").c_str(), 0600);

  auto r = select_project(project, owner);
  ASSERT_TRUE(r) << r.error().text();
  const fs::path ws = workspace_of(*r);
  // build, .env, three links, the non-UTF-8 name and the pipe.
  EXPECT_EQ((*r)["excludedCount"], 7);
  // `symlink_status` looks at the entry itself. A plain `exists` follows links, and would miss a
  // copied link whose target cannot be found.
  for (const char* name : {"linked-dir", "linked-file", "inner-link", "pipe"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "project" / name))) << name;
  EXPECT_FALSE(fs::exists(ws / "project" / bad_name));
  // Nothing was written through the links either.
  EXPECT_EQ(read_file(tmp / "outside/secret.txt"), "outside");
}

// A project large enough that several threads share its copy: folders
// whose names sort just before and after "/" (so that neighbouring paths
// leave and re-enter folders), a few levels deep, some scripts.
fs::path many_files_project(const fs::path& p) {
  write_file(p / "package.json", R"({"name":"many"})");
  // In byte order "-" and "." come before "/" and "0" comes after it. Sorted by full path, the
  // files of src/a-b and src/a.b therefore come before those of src/a, and src/a0 follows them.
  const char* folders[] = {"src/a-b", "src/a.b", "src/a", "src/a/inner", "src/a/inner/deep", "src/a0", "test", "z"};
  // 640 files over 8 folders, 80 in each, and package.json makes 641.
  for (int i = 0; i < 640; ++i) {
    const fs::path file = p / folders[i % std::size(folders)] / ("f" + std::to_string(i) + ".js");
    // The number in the text makes each file unique, so contents swapped between two files would
    // show. The padding varies the length from 0 to 96 bytes, and every seventh file is
    // executable.
    write_file(file, "// file " + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(i % 97), 'x'),
               i % 7 == 0 ? 0755 : 0644);
  }
  return p;
}

TEST_F(Selection, ALargeProjectIsCopiedExactlyWithItsRevisionsAndModes) {
  const fs::path project = many_files_project(tmp / "many");
  auto r = select_project(project, owner);
  ASSERT_TRUE(r) << r.error().text();
  const fs::path ws = workspace_of(*r);
  // No excludes: nothing in this project may be missing from either copy.
  EXPECT_EQ(diff_r(project, ws / "project", ""), 0);
  EXPECT_EQ(diff_r(project, ws / "baseline", ""), 0);
  const auto& baseline = state->workspaces().at((*r)["token"])->state.reference.baseline;
  EXPECT_EQ(baseline.size(), 641u);
  for (const auto& [rel, revision] : baseline) {
    // Computed from the user's file, not from the copy, so a copy damaged on the way could not
    // confirm its own revision.
    EXPECT_EQ(revision, revision_for_bytes(read_file(project / rel))) << rel;
    // True for exactly 0755, the mode given to the scripts. Group and other bits are dropped in
    // the copies: 0755 becomes 0700, and 0644 becomes 0600.
    const bool script = fs::status(project / rel).permissions() == (fs::perms::owner_all | fs::perms::group_read |
                                                                     fs::perms::group_exec | fs::perms::others_read |
                                                                     fs::perms::others_exec);
    const auto want = script ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
    for (const char* copy : {"project", "baseline"})
      EXPECT_EQ(fs::status(ws / copy / rel).permissions(), want) << copy << "/" << rel;
  }
}

// Both copies are flushed to the device as a whole, after the last file is
// written and before the workspace is recorded: a copy whose flush fails is
// never registered nor named in a reference file. A large project, copied
// by several threads, is no different.
TEST_F(Selection, ACopyIsOnTheDeviceBeforeItIsUsed) {
  // Clears the hook however the test ends, since a failed ASSERT returns at once and the hook
  // refers to locals of this test.
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  struct Case {
    fs::path project;
    std::string excludes;
  };
  const Case cases[] = {{c_project(), "-x build -x .env"}, {many_files_project(tmp / "many"), ""}};
  // Atomic because the hook can be called from the threads that share the copying.
  std::atomic<int> flushes{0};
  std::atomic<bool> complete{false};
  for (const auto& c : cases) {
    auto copied = [&](const fs::path& ws) {
      return diff_r(c.project, ws / "project", c.excludes) == 0 && diff_r(c.project, ws / "baseline", c.excludes) == 0;
    };
    // The failing turn comes first, then the same project again with a flush that succeeds.
    for (const int fault : {EIO, 0}) {
      flushes = 0;
      complete = false;
      // A hook's result stands for the step's errno: 0 lets the step go on, anything else makes it
      // fail with that error.
      set_fs_step_hook([&](std::string_view step) {
        if (step != "Sync coding copy") return 0;
        ++flushes;
        // The token is not known until the selection returns, so the hook looks for the one folder
        // besides "references". That works only because each turn ends by emptying the root.
        for (const auto& e : fs::directory_iterator(state->root()))
          if (e.path().filename() != "references") complete = copied(e.path());
        return fault;
      });
      auto r = select_project(c.project, owner);
      set_fs_step_hook(nullptr);
      EXPECT_EQ(flushes, 1) << c.project << ": one flush for both copies";
      EXPECT_TRUE(complete) << c.project << ": flushed before both copies were complete";
      if (fault) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().operation, "Sync coding copy");
        EXPECT_TRUE(state->workspaces().empty());
        // `stored` itself must succeed and hold nothing: an unreadable reference would be a
        // different failure from an absent one.
        auto saved = stored(*state, owner);
        ASSERT_TRUE(saved) << saved.error().text();
        EXPECT_FALSE(*saved) << "a reference names a copy that may not be on the device";
      } else {
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(state->workspaces().size(), 1u);
      }
      // Cleared, so that the next turn looks at its own copy and reference only.
      state->workspaces().clear();
      // The references go too. Both projects use the same owner, so a reference left by the first
      // would make the second's failing turn find one.
      for (const auto& e : fs::directory_iterator(state->root())) fs::remove_all(e.path());
    }
  }
}

// However the files are shared out, a failed write answers for the first
// file in path order, as a copy made file by file would, and nothing is
// flushed, registered or named in a reference file.
TEST_F(Selection, AFailedWriteAnswersForTheFirstFileAndRegistersNothing) {
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  const fs::path project = many_files_project(tmp / "many");
  struct Case {
    const char* step;
    int fault;
  };
  // Three steps in making a single file, each with its own errno so that the answer can be traced
  // to the step that failed.
  const Case cases[] = {{"Create coding copy", ENOSPC}, {"Write coding copy", EIO}, {"Copy coding permissions", EPERM}};
  for (const auto& c : cases) {
    std::atomic<int> flushes{0};
    // The step fails for every file, not just one, so several threads may each have an error to
    // report and the choice among them is what is tested.
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Sync coding copy") ++flushes;
      return step == c.step ? c.fault : 0;
    });
    auto r = select_project(project, owner);
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(r) << c.step;
    EXPECT_EQ(r.error().operation, c.step);
    EXPECT_EQ(r.error().sys_errno, c.fault) << c.step;
    // "package.json" is the first path in byte order; the working copy is
    // written before the baseline.
    EXPECT_EQ(fs::path(r.error().io_path.value_or("")).filename(), "package.json") << r.error().text();
    // The parent folder tells the two copies apart, as both hold a package.json at their top.
    EXPECT_EQ(fs::path(r.error().io_path.value_or("")).parent_path().filename(), "project") << r.error().text();
    EXPECT_EQ(flushes, 0) << c.step;
    EXPECT_TRUE(state->workspaces().empty()) << c.step;
    auto saved = stored(*state, owner);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_FALSE(*saved) << c.step;
  }
}

TEST_F(Selection, ALinkToAProjectSelectsTheResolvedFolder) {
  const fs::path project = node_project();
  fs::create_symlink(project, tmp / "shortcut");
  auto r = select_project(tmp / "shortcut", owner);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["projectPath"], project.string());
}

TEST_F(Selection, TheSameProjectReusesItsWorkspaceAndAnotherOneReplacesIt) {
  const fs::path c = c_project();
  auto first = select_project(c, owner);
  ASSERT_TRUE(first);
  // Marks the working copy. A second copy from the user's folder would overwrite this text, so
  // finding it later proves the reuse.
  write_file(workspace_of(*first) / "project/hello.c", "changed by the agent");
  {
    // Results of the last check and preview, which a new selection drops.
    auto& ws = state->workspaces().at((*first)["token"])->state;
    ws.check = coding_checks::CheckReceipt{std::string(32, 'a'), "passed", 0, "ok", 5, {"make", {}}};
    ws.preview = PreviewReceipt{std::string(32, 'b'), "stopped", "http://127.0.0.1:5173", ""};
  }
  auto again = select_project(c, owner);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["token"], (*first)["token"]);
  EXPECT_TRUE((*again)["check"].is_null());
  EXPECT_TRUE((*again)["preview"].is_null());
  EXPECT_EQ(read_file(workspace_of(*again) / "project/hello.c"), "changed by the agent") << "not copied again";

  auto moved = select_project(node_project(), owner);
  ASSERT_TRUE(moved);
  EXPECT_NE((*moved)["token"], (*first)["token"]);
  // The new workspace takes the old one's place in the registry, so a conversation has one entry
  // at a time and the earlier token stops working.
  EXPECT_EQ(state->workspaces().size(), 1u);
  auto old = get(*state, owner, (*first)["token"]);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message, "Select the coding project again; this local handle is no longer authorized");
  EXPECT_TRUE(fs::is_directory(workspace_of(*first))) << "a workspace folder outlives its entry";
}

TEST_F(Selection, ABusyWorkspaceKeepsItsConversationOnItsProject) {
  const fs::path c = c_project();
  auto first = select_project(c, owner);
  ASSERT_TRUE(first);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The lease marks the workspace as in use and has to stay alive to the end of the test, as both
  // selections below depend on it.
  auto lease = reserve(*state, owner, (*first)["token"], flag);
  ASSERT_TRUE(lease) << lease.error().text();
  auto moved = select_project(node_project(), owner);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().code, NativeError::Code::Busy);
  EXPECT_EQ(moved.error().operation, "Coding workspace");
  // Selecting the project already held replaces nothing, so it succeeds despite the lease.
  auto same = select_project(c, owner);
  ASSERT_TRUE(same) << same.error().text();
  EXPECT_EQ((*same)["token"], (*first)["token"]);
}

// The copy runs without the registry lock, so a stop (on the main thread)
// or a command on another workspace never waits for it; a run that takes
// the conversation's earlier workspace meanwhile keeps it.
TEST_F(Selection, TheCopyLeavesTheRegistryFreeAndKeepsAWorkspaceTakenMeanwhile) {
  const fs::path c = c_project();
  auto first = select_project(c, owner);
  ASSERT_TRUE(first);
  auto neighbour = select_project(node_project("neighbour"), other);
  ASSERT_TRUE(neighbour);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::optional<CodingLease> lease;
  bool registry_free = false;
  bool neighbour_reachable = false;
  // Called by the selection just before it copies. At this point the first workspace was still
  // free when the selection began, so the Busy answer below shows that it is checked again
  // afterwards.
  rules.before_copy = [&] {
    std::thread([&] {
      // Tried from another thread, because `try_lock` on a mutex that the calling thread already
      // holds is undefined. The lock is released when this thread ends, before the next one needs
      // it.
      std::unique_lock registry(state->registry_lock(), std::try_to_lock);
      registry_free = registry.owns_lock();
    }).join();
    if (!registry_free) return;  // the calls below would wait for ever
    std::thread([&] {
      neighbour_reachable = bool(get(*state, other, (*neighbour)["token"]));
      auto taken = reserve(*state, owner, (*first)["token"], flag);
      // Moved out to the test's own variable, or the lease would end with this thread and the
      // workspace would be free again.
      if (taken) lease.emplace(std::move(*taken));
    }).join();
  };
  auto moved = select_project(node_project(), owner);
  EXPECT_TRUE(registry_free);
  EXPECT_TRUE(neighbour_reachable);
  ASSERT_TRUE(lease.has_value());
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().code, NativeError::Code::Busy);
  EXPECT_EQ(moved.error().operation, "Coding workspace");
  // The held workspace and the neighbour's. The copy just made is not registered.
  EXPECT_EQ(state->workspaces().size(), 2u);
  EXPECT_TRUE(get(*state, owner, (*first)["token"])) << "the held workspace stays registered";
  auto saved = stored(*state, owner);
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->token, (*first)["token"]) << "the reference still names the held workspace";
}

TEST_F(Selection, SixteenWorkspacesFillTheRegistry) {
  const fs::path project = node_project();
  // The same project sixteen times: workspaces belong to conversations, so each owner gets one of
  // its own.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(select_project(project, owner_of("chat-" + std::to_string(i))));
  auto refused = select_project(project, owner_of("chat-16"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().limit, "16 local coding workspaces; restart before selecting more projects");
  // Replacing would leave the count at 16, but a full registry refuses any new copy. Only a
  // workspace that already exists can still be selected, as the next line shows.
  EXPECT_FALSE(select_project(c_project(), owner_of("chat-3"))) << "even a replacement";
  EXPECT_TRUE(select_project(project, owner_of("chat-3"))) << "its own project again";
}

TEST_F(Selection, AfterARestartTheUnchangedProjectGetsItsWorkspaceBack) {
  const fs::path c = c_project();
  auto first = select_project(c, owner);
  ASSERT_TRUE(first);
  write_file(workspace_of(*first) / "project/hello.c", "agent's work");

  // The new state starts without the earlier entries, so the token can come back only from what
  // was saved under the configuration folder.
  state = std::make_shared<CodingState>(tmp / "config");  // a new process
  auto restored = select_project(c, owner);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ((*restored)["token"], (*first)["token"]);
  EXPECT_EQ(read_file(workspace_of(*restored) / "project/hello.c"), "agent's work");
  // The baseline still matches the user's file, although the working copy was edited.
  EXPECT_EQ(read_file(workspace_of(*restored) / "baseline/hello.c"), read_file(c / "hello.c"));

  // The project folder replaced by another of the same name: a new copy.
  state = std::make_shared<CodingState>(tmp / "config");
  // The old folder is moved away and `c_project` makes a new one at the same path, so the path
  // alone cannot decide whether the saved workspace still fits.
  fs::rename(c, tmp / "old-c");
  c_project();
  auto fresh = select_project(c, owner);
  ASSERT_TRUE(fresh);
  EXPECT_NE((*fresh)["token"], (*first)["token"]);
  EXPECT_EQ(read_file(workspace_of(*fresh) / "project/hello.c"), read_file(c / "hello.c"));
}

}  // namespace
}  // namespace velmar::coding::testing
