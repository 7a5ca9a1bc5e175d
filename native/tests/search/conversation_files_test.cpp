// Saved AI conversations are private to their document: neither search
// finds them, in their folder or moved out of it.
#include <gtest/gtest.h>

#include "fs/resource_folder.hpp"
#include "search/query_search.hpp"
#include "search/term_search.hpp"
#include "search_fixture.hpp"

namespace velmar::search {
namespace {

std::vector<std::string> paths_of(const Result<Json, NativeError>& reply) {
  std::vector<std::string> out;
  if (!reply.ok()) {
    ADD_FAILURE() << reply.error().text();
    return out;
  }
  for (const auto& r : (*reply)["results"]) out.push_back(r["path"].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ConversationFiles, AreNeverSearchResults) {
  test::TempDir dir;
  const auto root = dir.path();
  const std::string conversation =
      "---\nvelmarConversation: {version: 1, id: x}\n---\n# Conversation\n\n<!-- velmar-conversation/v1 {} -->\n\nsecret\n";
  test::write_file(root / "notes.md", "secret plans");
  test::write_file(root / "notes" / resource_files::kMarkerName, resource_files::kMarkerContent);
  test::write_file(root / "notes" / "Conversations" / "plain.md", "secret too, but in a conversation folder");
  test::write_file(root / "moved.md", conversation);
  // A front matter still open where a file's head ends counts as a
  // conversation's, as it does in listings, wherever it closes later.
  test::write_file(root / "long.md", "---\ntitle: x\n" + std::string(131073, 'a') + "\n---\nsecret\n");
  // Without the marker the folder is an ordinary one of the user's.
  test::write_file(root / "other" / "Conversations" / "kept.md", "secret kept");

  const std::vector<std::string> expected{(root / "notes.md").string(), (root / "other" / "Conversations" / "kept.md").string()};
  EXPECT_EQ(paths_of(search_paths("q", {root.string()}, "secret")), expected);
  EXPECT_EQ(paths_of(search_terms("t", {root.string()}, {"secret"})), expected);
}

}  // namespace
}  // namespace velmar::search
