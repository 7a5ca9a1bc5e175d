// Reviews of a real workspace changed in each way an agent changes a
// project, compared with a Python review (the whole answer, revision
// included) and with `git diff --no-index` (which files changed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "coding_review/limits.hpp"
#include "coding_review/review.hpp"
#include "fs/revision.hpp"
#include "workspace_fixture.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using coding_review::ChangeKind;

// Expected wherever a case lists no changes. The revision is a digest over the change lines alone,
// so without lines it is the same for every workspace.
constexpr const char* kEmptyRevision = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// One change as the review should report it. A side that does not exist and a side that is binary
// both have no text, so a deleted binary file is {true, false, false}. `binary` is set as soon as
// one side is binary: text that became binary has binary and before true, after false.
struct Expected {
  std::string path;
  const char* kind;
  bool binary = false;
  bool before = false;  // a text on that side
  bool after = false;
  bool truncated = false;
};

// A change made to the project folder and what each reader should see of it. `expected` is
// compared by index, so its rows must stand in the review's order, which is the byte order of the
// paths.
struct Case {
  const char* name;
  std::function<void(const fs::path& project)> change;
  std::vector<Expected> expected;
  // Files git lists that the review leaves out: a mode-only change, excluded
  // names, a name that is not UTF-8.
  std::set<std::string> git_only = {};
};

// Turns a kind into git's status letter. The string_view makes == compare characters, where two
// const char* would compare addresses. There is no letter for a rename, since git_changes runs
// with --no-renames and a moved file shows as D and A.
char git_letter(const char* kind) {
  return std::string_view(kind) == "added" ? 'A' : std::string_view(kind) == "deleted" ? 'D' : 'M';
}

// The table is built on the first call and then kept, so the reference stays valid for the whole
// run.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"unchanged", [](const fs::path&) {}, {}},
      {"added", [](const fs::path& p) { put_file(p / "src/extra.c", "int extra;\n"); },
       {{"src/extra.c", "added", false, false, true}}},
      {"modified", [](const fs::path& p) { put_file(p / "src/main.c", "int main(void) { return 0; }\n"); },
       {{"src/main.c", "modified", false, true, true}}},
      {"deleted", [](const fs::path& p) { fs::remove(p / "Makefile"); }, {{"Makefile", "deleted", false, true, false}}},
      {"renamed: the old path deleted, the new one added",
       [](const fs::path& p) {
         // A rename does not create the target's folder, so it has to exist first.
         fs::create_directories(p / "include");
         fs::rename(p / "src/util.h", p / "include/util.h");
       },
       {{"include/util.h", "added", false, false, true}, {"src/util.h", "deleted", false, true, false}}},
      {"binary changed", [](const fs::path& p) { put_file(p / "assets/logo.png", png_bytes('b')); },
       {{"assets/logo.png", "modified", true, false, false}}},
      {"text became binary", [](const fs::path& p) { put_file(p / "README.md", png_bytes('c')); },
       {{"README.md", "modified", true, true, false}}},
      {"binary became text", [](const fs::path& p) { put_file(p / "assets/logo.png", "now text\n"); },
       {{"assets/logo.png", "modified", true, false, true}}},
      {"binary deleted", [](const fs::path& p) { fs::remove(p / "assets/logo.png"); },
       {{"assets/logo.png", "deleted", true, false, false}}},
      {"mode change only is not a change of the bytes",
       [](const fs::path& p) { fs::permissions(p / "scripts/build.sh", fs::perms(0644)); }, {}, {"scripts/build.sh"}},
      {"mode and bytes changed",
       [](const fs::path& p) {
         put_file(p / "src/main.c", "int main(void) { return 1; }\n");
         // New bytes and a new mode still make one modified entry, and nothing in it tells of the
         // mode.
         fs::permissions(p / "src/main.c", fs::perms(0755));
       },
       {{"src/main.c", "modified", false, true, true}}},
      {"beyond the per-side bound, and exactly at it",
       [](const fs::path& p) {
         // 20,000 bytes pass the bound of 16,384 and are marked truncated. The README below has
         // exactly 16,384 and is kept whole.
         put_file(p / "src/big.txt", std::string(20000, 'x'));
         put_file(p / "README.md", std::string(16384, 'r'));
       },
       {{"README.md", "modified", false, true, true, false}, {"src/big.txt", "added", false, false, true, true}}},
      {"a four-byte character across the cut",
       [](const fs::path& p) { put_file(p / "test/long.txt", std::string(16382, 'a') + "\xF0\x9F\x98\x80" + "bb"); },
       {{"test/long.txt", "added", false, false, true, true}}},
      {"empty files are empty texts",
       [](const fs::path& p) {
         // An empty file has a text of no bytes, which differs from having none: `after` is set
         // for both files here, while a deleted file would leave it unset.
         put_file(p / "empty.txt", "");
         put_file(p / "Makefile", "");
       },
       {{"Makefile", "modified", false, true, true}, {"empty.txt", "added", false, false, true}}},
      {"changed and changed back",
       [](const fs::path& p) {
         // The original has to be read before the first write. The file is rewritten twice, yet
         // equal bytes at the end mean no change.
         const auto original = read_file(p / "src/main.c");
         put_file(p / "src/main.c", "changed");
         put_file(p / "src/main.c", original);
       },
       {}},
      {"byte order puts upper case first",
       [](const fs::path& p) {
         // "Z" is byte 0x5A and "a" is 0x61, so Zeta.md comes first although a dictionary would
         // put it last.
         put_file(p / "alpha.md", "a");
         put_file(p / "Zeta.md", "z");
       },
       {{"Zeta.md", "added", false, false, true}, {"alpha.md", "added", false, false, true}}},
      {"excluded names are not part of the copy",
       [](const fs::path& p) {
         // One example of each way to be left out: a folder's name, a name's beginning, another
         // folder, and an ending that matches in upper case too. Git knows none of these rules and
         // lists all four.
         put_file(p / "node_modules/dep/index.js", "x");
         put_file(p / ".env.local", "TOKEN=1");
         put_file(p / "build/out.o", "o");
         put_file(p / "notes.MDLOCK", "l");
       },
       {},
       {"node_modules/dep/index.js", ".env.local", "build/out.o", "notes.MDLOCK"}},
      {"a name that is not UTF-8 is left out", [](const fs::path& p) { put_file(p / "src/\xff\xfe.c", "x"); }, {},
       {"src/\xff\xfe.c"}},
      {"every kind at once",
       [](const fs::path& p) {
         put_file(p / "src/extra.c", "int extra;\n");
         put_file(p / "package.json", "{}\n");
         fs::remove(p / "test/main.test.js");
       },
       {{"package.json", "modified", false, true, true},
        {"src/extra.c", "added", false, false, true},
        {"test/main.test.js", "deleted", false, true, false}}},
  };
  return table;
}

// Checks each case three ways: against its own table row, against the Python review's JSON, and
// against git's list of changed files.
TEST(ChangeReview, TableOfChangesAgreesWithPythonAndGit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    c.change(ws.project());
    auto reviewed = ws.review();
    ASSERT_TRUE(reviewed.ok()) << reviewed.error().text();
    const auto& changes = reviewed->review.changes;

    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(changes.size(), c.expected.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const auto& got = changes[i];
      const auto& want = c.expected[i];
      EXPECT_EQ(got.path, want.path);
      EXPECT_STREQ(coding_review::kind_name(got.kind), want.kind) << want.path;
      EXPECT_EQ(got.binary, want.binary) << want.path;
      EXPECT_EQ(got.before.has_value(), want.before) << want.path;
      EXPECT_EQ(got.after.has_value(), want.after) << want.path;
      EXPECT_EQ(got.truncated, want.truncated) << want.path;
    }
    if (c.expected.empty()) {
      EXPECT_EQ(reviewed->review.revision, kEmptyRevision);
    }

    // python_review passes on no exit code, so an empty answer is the sign that the script failed.
    // The ASSERT stops before the empty text is parsed.
    const std::string peer = python_review(ws.dir.path());
    ASSERT_FALSE(peer.empty()) << "python3 gave no review";
    // Both texts are parsed into the same type, so values and the order of the changes count but
    // the order of keys does not. TheAnswerKeepsItsKeyOrder covers that.
    EXPECT_EQ(nlohmann::json::parse(peer), nlohmann::json::parse(coding_review::to_json(reviewed->review).dump()));

    std::set<std::pair<char, std::string>> listed;
    for (const auto& got : changes) listed.emplace(git_letter(coding_review::kind_name(got.kind)), got.path);
    std::set<std::pair<char, std::string>> by_git;
    for (const auto& seen : git_changes(ws.dir.path()))
      if (!c.git_only.contains(seen.second)) by_git.insert(seen);
    EXPECT_EQ(listed, by_git);
    // The filter above would hide a git_only name that git never listed; the count does not. For
    // the mode-only case the review lists 0 and git_only holds 1, so git must report exactly 1.
    EXPECT_EQ(git_changes(ws.dir.path()).size(), listed.size() + c.git_only.size()) << "git sees what the case expects";
  }
}

// Rebuilds the revision by hand: one "path:before:after" line per change, in byte order, joined by
// a line feed with none at the end.
TEST(ChangeReview, LinesJoinBaselineAndCopyRevisions) {
  Workspace ws;
  put_file(ws.project() / "src/extra.c", "new\n");
  fs::remove(ws.project() / "Makefile");
  auto reviewed = ws.review();
  ASSERT_TRUE(reviewed.ok()) << reviewed.error().text();
  // An added file has two colons in a row; a deleted one ends with a colon.
  const std::string lines = "Makefile:" + ws.baseline_map.at("Makefile") + ":\nsrc/extra.c::" + revision_for_bytes("new\n");
  // The lines travel as the argument $0 and not inside the script, so the shell interprets nothing
  // in them. printf '%s' adds no line feed, which would change the digest.
  const ChildRun sum = run_peer(ws.dir.path(), {"sh", "-c", "printf '%s' \"$0\" | sha256sum", lines});
  EXPECT_EQ(reviewed->review.revision, sum.out.substr(0, 64));
  // The file map holds the copy's bytes, every file of it.
  EXPECT_EQ(reviewed->files.at("src/extra.c"), "new\n");
  // One file came and one went, so the count is the baseline's again.
  EXPECT_EQ(reviewed->files.size(), ws.baseline_map.size());
  EXPECT_FALSE(reviewed->files.contains("Makefile"));
}

// Key order is part of the answer's form, and the table's comparison of parsed values cannot see
// it.
TEST(ChangeReview, TheAnswerKeepsItsKeyOrder) {
  Workspace ws;
  put_file(ws.project() / "src/extra.c", "new\n");
  auto reviewed = ws.review();
  ASSERT_TRUE(reviewed.ok()) << reviewed.error().text();
  const Json answer = coding_review::to_json(reviewed->review);
  // Collects the keys in the order the object itself iterates them.
  const auto keys = [](const Json& j) {
    std::vector<std::string> out;
    for (const auto& item : j.items()) out.push_back(item.key());
    return out;
  };
  EXPECT_EQ(keys(answer), (std::vector<std::string>{"revision", "changes"}));
  // Guards the index below: reading element 0 of an empty constant array is undefined.
  ASSERT_EQ(answer["changes"].size(), 1u);
  EXPECT_EQ(keys(answer["changes"][0]),
            (std::vector<std::string>{"path", "kind", "binary", "before", "after", "truncated"}));
}

TEST(ChangeReview, PipesAndSocketsAreNotPartOfTheCopy) {
  Workspace ws;
  // Unlike a link, which makes the whole review fail, a pipe is passed over: the review succeeds
  // and reports no change.
  ASSERT_EQ(::mkfifo((ws.project() / "src/pipe").c_str(), 0600), 0);
  // Opening a pipe would block the review until a writer came.
  auto reviewed = ws.review();
  ASSERT_TRUE(reviewed.ok()) << reviewed.error().text();
  EXPECT_TRUE(reviewed->review.changes.empty());
  EXPECT_FALSE(reviewed->files.contains("src/pipe"));
}

TEST(ChangeReview, ReviewWritesNothing) {
  Workspace ws;
  put_file(ws.project() / "src/main.c", "changed\n");
  // Lists path, mode, size and modification time of everything in the workspace, baseline
  // included. It is sorted because find promises no order. Access times are left out, as reading
  // may alter them.
  const ChildRun before = run_peer(ws.dir.path(), {"sh", "-c", "find . -printf '%p %m %s %T@\\n' | sort"});
  // The review has to succeed, or an unchanged listing would say little.
  ASSERT_TRUE(ws.review().ok());
  EXPECT_EQ(run_peer(ws.dir.path(), {"sh", "-c", "find . -printf '%p %m %s %T@\\n' | sort"}).out, before.out);
}

}  // namespace
}  // namespace velmar::test
