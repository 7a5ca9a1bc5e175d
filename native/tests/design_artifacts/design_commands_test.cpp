// The design folder command as the page reaches it: through the dispatcher
// from the window "main" or another one, over real files in a granted
// folder, with links, a conversation as owner and a folder to create.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "catalogue/dispatch_wait.hpp"
#include "design_artifacts/design_commands.hpp"
#include "fs/grant_registry.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// This id sorts before the next one, and the listing test relies on that to see whether the answer
// is sorted.
constexpr const char* kId1 = "0f8b5c3e-2d1a-4b6c-9e7f-1a2b3c4d5e6f";
constexpr const char* kId2 = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
// The first id again in upper case, so nothing but the case can keep its file out of a listing.
constexpr const char* kUpperId = "0F8B5C3E-2D1A-4B6C-9E7F-1A2B3C4D5E6F";

// Makes missing parent folders first, so a test can name a file in a folder that does not exist
// yet. The default bytes serve where the content plays no part.
void write(const fs::path& path, const std::string& bytes = "---\nid: x\n---\n") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives a distinct lower-case id of version 4 for each number: 7 becomes
// 00000007-0000-4000-8000-000000000007. That is 36 characters, and the array has room for the end
// mark.
std::string design_id(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
  return text;
}

// Runs the real handler through a real dispatcher on a temporary folder. Just the docs folder is
// granted, so files placed beside it are out of the command's reach.
class DesignCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(docs());
    fs::create_directories(tmp.path() / "config");
    fs::create_directories(tmp.path() / "documents");
    auto loaded = GrantRegistry::load(tmp.path() / "config", tmp.path() / "documents");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its grant.
    ASSERT_TRUE(loaded.ok());
    ASSERT_TRUE((*loaded)->grant_trusted_selection(GrantRole::Workspace, docs()).ok());
    // The handler looks up the grants in the context's states, so the registry has to be put there
    // before the first command.
    ctx.states().manage(*loaded);
    design_artifacts::register_design_handlers(table);
    write(owner(), "# Plan\n");
  }
  // Canonical, because the temporary folder may itself be reached through a link, and the answers
  // are compared with these paths as text.
  fs::path docs() const { return fs::canonical(tmp.path()) / "docs"; }
  fs::path owner() const { return docs() / "plan.md"; }
  fs::path resources() const { return docs() / "plan"; }
  fs::path designs() const { return resources() / "Designs"; }
  // The marker file is what makes the folder a managed one; a plain folder of the same name is
  // refused when resources are to be created.
  void make_resources() {
    fs::create_directories(resources());
    write(resources() / ".velmar-resources", "velmar-resource-folder/v1\n");
  }

  catalogue::Answer ask(bool create, const fs::path& owner_path, const std::string& window = "main") {
    return test::dispatch_and_wait(table, ctx, "design_artifact_directory",
                                   Json{{"ownerPath", owner_path.string()}, {"create", create}}, window);
  }
  // Falls back to an empty Json after the recorded failure, since reading the value of a failed
  // answer would end the run instead of failing one test.
  Json answered(bool create) {
    auto answer = ask(create, owner());
    EXPECT_TRUE(answer.ok()) << answer.error().dump();
    return answer.ok() ? *answer : Json();
  }
  Json refusal(bool create, const fs::path& owner_path) {
    auto answer = ask(create, owner_path);
    EXPECT_FALSE(answer.ok());
    return answer.ok() ? Json() : answer.error();
  }

  test::TempDir tmp;
  test::RunningContext ctx;
  catalogue::HandlerTable table;
};

TEST_F(DesignCommand, WithoutAResourceFolderNothingIsMadeUnlessAsked) {
  // A null directory tells the page that there is no resource folder, which differs from a folder
  // without designs.
  EXPECT_EQ(answered(false), (Json{{"directory", nullptr}, {"paths", Json::array()}}));
  EXPECT_FALSE(fs::exists(resources()));

  // The answer names the resource folder and not the Designs folder inside it.
  EXPECT_EQ(answered(true), (Json{{"directory", resources().string()}, {"paths", Json::array()}}));
  EXPECT_TRUE(fs::is_regular_file(resources() / ".velmar-resources"));
  EXPECT_TRUE(fs::is_directory(designs()));
  EXPECT_TRUE(fs::is_empty(designs()));
  // Asked again, the folders are found as they are.
  EXPECT_EQ(answered(true), (Json{{"directory", resources().string()}, {"paths", Json::array()}}));
}

TEST_F(DesignCommand, AResourceFolderWithoutDesignsIsLeftAsItIs) {
  make_resources();
  EXPECT_EQ(answered(false), (Json{{"directory", resources().string()}, {"paths", Json::array()}}));
  // Asking without create has no effect on the disk, even when just the inner folder is lacking.
  EXPECT_FALSE(fs::exists(designs()));
}

TEST_F(DesignCommand, ListsOnlyRegularFilesNamedByADesignId) {
  make_resources();
  // Written in the reverse of their sorted order, so a listing in order of creation would not
  // match.
  write(designs() / (std::string(kId2) + ".md"));
  write(designs() / (std::string(kId1) + ".md"));
  write(designs() / "notes.md");
  write(designs() / (std::string(kUpperId) + ".md"));
  write(designs() / (std::string(kId1) + ".MD"));
  write(designs() / (std::string(kId1) + ".md.bak"));
  // A directory with a perfectly valid design name, so the kind of entry is checked as well as the
  // name.
  fs::create_directories(designs() / (design_id(7) + ".md"));
  write(tmp.path() / "outside.md");
  fs::create_symlink(tmp.path() / "outside.md", designs() / (design_id(8) + ".md"));
  // This link stays inside the folder and leads to a valid design, yet it is left out like the one
  // leading outside: links are not followed.
  fs::create_symlink(designs() / (std::string(kId1) + ".md"), designs() / (design_id(9) + ".md"));
  const Json expected{{"directory", resources().string()},
                      {"paths", {(designs() / (std::string(kId1) + ".md")).string(),
                                 (designs() / (std::string(kId2) + ".md")).string()}}};
  EXPECT_EQ(answered(false), expected);
}

TEST_F(DesignCommand, ExaminesAtMostTheFirstEntriesInListingOrder) {
  make_resources();
  // More files than the command examines, so the answer must be cut.
  for (int i = 0; i < 300; ++i) write(designs() / (design_id(i) + ".md"));
  std::vector<std::string> first;
  DIR* listing = ::opendir(designs().c_str());
  ASSERT_NE(listing, nullptr);
  // Reads the folder in the system's own order, which is not sorted, and keeps the first 201
  // names. The two dot entries take up no place in that count.
  while (const dirent* e = ::readdir(listing)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && first.size() < 201) first.push_back((designs() / name).string());
  }
  ::closedir(listing);
  // Sorting comes after the cut. Had the command sorted first, it would list the ids 0 to 200,
  // which need not be the entries that come first in the folder.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(answered(false).at("paths"), Json(first));
}

TEST_F(DesignCommand, RefusesADesignsFolderThatIsNotARealDirectory) {
  make_resources();
  fs::create_directories(tmp.path() / "elsewhere");
  write(tmp.path() / "elsewhere" / (std::string(kId1) + ".md"));
  // The link leads to a real directory with a valid design in it, so the link itself is the reason
  // for the refusal.
  fs::create_directory_symlink(tmp.path() / "elsewhere", designs());
  const Json refused = NativeError::invalid("Designs must be a regular directory").to_json();
  EXPECT_EQ(refusal(false, owner()), refused);
  EXPECT_EQ(refusal(true, owner()), refused);
  // Removes the link and not the folder it points to, so that a plain file can take its place.
  fs::remove(designs());
  write(designs(), "a file");
  EXPECT_EQ(refusal(true, owner()), refused);
}

TEST_F(DesignCommand, RefusesAConversationAsOwner) {
  // Marked by its content though it lies outside a Conversations folder.
  write(docs() / "talk.md", "# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  // The reverse of the case above: ordinary content, refused because of the folder it lies in.
  write(docs() / "Conversations" / (std::string(kId1) + ".md"), "# Notes\n");
  const Json refused = NativeError::invalid("Choose the saved document that owns the design").to_json();
  EXPECT_EQ(refusal(true, docs() / "talk.md"), refused);
  EXPECT_EQ(refusal(true, docs() / "Conversations" / (std::string(kId1) + ".md")), refused);
  // Creation was asked for, so this shows that the owner is checked before any folder is made.
  EXPECT_FALSE(fs::exists(docs() / "talk"));
}

TEST_F(DesignCommand, RefusesOwnersOutsideTheGrantsOrNotADocument) {
  write(tmp.path() / "secret.md");
  // The link's own path lies in the granted folder, but its target does not, and the target is
  // what counts.
  fs::create_symlink(tmp.path() / "secret.md", docs() / "reach.md");
  EXPECT_EQ(refusal(true, docs() / "reach.md").at("code"), "access_denied");
  // The path library keeps the dot components when joining, so they reach the command, which
  // refuses the path as an argument before it becomes a question of access.
  EXPECT_EQ(refusal(true, docs() / ".." / "secret.md").at("code"), "invalid_argument");
  EXPECT_FALSE(fs::exists(tmp.path() / "secret"));
  EXPECT_EQ(refusal(true, docs() / "missing.md").at("code"), "not_found");
  write(docs() / "picture.png");
  // The picture exists and is within the grant, so its type is what rules it out.
  EXPECT_EQ(refusal(true, docs() / "picture.png"),
            NativeError::invalid("Resources require a saved Markdown document").to_json());
  // An empty folder of the right name but without the marker might belong to the user, so it is
  // not taken over.
  fs::create_directories(docs() / "plan");
  EXPECT_EQ(refusal(true, owner()).at("operation"), "Create resource folder (existing folders are never adopted)");
}

TEST_F(DesignCommand, BelongsToTheMainWindow) {
  const Json refused = NativeError::invalid("Designs require the main app").to_json();
  // The empty name is tested too, so a window without a label does not pass for the main one.
  for (const std::string window : {"browser-controls", ""}) {
    auto answer = ask(true, owner(), window);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), refused);
  }
  // The owner and the grant were in order and creation was requested, so the window alone stopped
  // it, before anything was written.
  EXPECT_FALSE(fs::exists(resources()));
}

}  // namespace
}  // namespace velmar
