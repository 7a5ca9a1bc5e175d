// A duplicate's own copy of the history, and what a backup takes along.
#include <gtest/gtest.h>

#include <thread>

#include "conversation_world.hpp"
#include "conversations/history_copy.hpp"
#include "fs/authorize.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

class HistoryCopy : public test::ConversationWorld {
 protected:
  // Goes through the dispatcher, while other tests here call the functions directly with granted()
  // paths to see the native error or the file list.
  catalogue::Answer duplicate(const fs::path& source, const fs::path& destination) {
    return call("duplicate_conversation_companion",
                {{"sourcePath", source.string()}, {"destinationPath", destination.string()}});
  }
  // Throws when authorization fails, so a bad setup cannot be taken for a refusal by the function
  // under test.
  GrantedPath granted(const fs::path& path) {
    auto g = authorize_existing_for_roles(ctx.states(), path, kDocumentRoles);
    if (!g) throw std::runtime_error(g.error().text());
    return std::move(*g);
  }
  // Everything under `dir`, relative, sorted; staging folders included.
  std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    // A missing folder and an empty one look the same here, so tests that care about the
    // difference check exists() or is_empty() themselves.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    // Directory iteration has no fixed order, and the expected lists are compared element by
    // element.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(HistoryCopy, CopiesMarkdownFilesByteForByteAndNothingElse) {
  auto source = make_owner("notes");
  auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
  // A directory without Markdown in it is not carried over, whereas `old` is, because it holds a
  // file to copy.
  fs::create_directories(root / "notes" / "Conversations" / "old" / "empty");
  // The extension is recognised in capitals and keeps its spelling in the copy. The three bytes
  // after "older" are an em dash in UTF-8, so the text is not plain ASCII.
  test::write_file(root / "notes" / "Conversations" / "old" / "kept.MARKDOWN", "older \xE2\x80\x94 history");
  test::write_file(root / "notes" / "Conversations" / "image.png", "png");
  // The destination starts as a document alone. The copy has to make its resource folder, marker
  // included.
  test::write_file(root / "copy.md", "# Notes\n");

  auto copied = duplicate(source, root / "copy.md");
  ASSERT_TRUE(copied.ok()) << copied.error().dump();
  // Success carries a JSON null.
  EXPECT_EQ(*copied, Json(nullptr));
  EXPECT_EQ(tree(root / "copy"), (std::vector<std::string>{".velmar-resources", "Conversations", "Conversations/" + std::string(test::kId) + ".md",
                                                           "Conversations/old", "Conversations/old/kept.MARKDOWN"}));
  EXPECT_EQ(test::read_file(root / "copy" / "Conversations" / (std::string(test::kId) + ".md")), test::read_file(conversation));
  EXPECT_EQ(test::read_file(root / "copy" / "Conversations" / "old" / "kept.MARKDOWN"), "older \xE2\x80\x94 history");
}

TEST_F(HistoryCopy, NothingToCopyCreatesNothing) {
  test::write_file(root / "copy.md", "# Copy\n");
  // Three sources with nothing to copy follow: no resource folder, a managed folder without
  // Conversations, and a Conversations folder without Markdown. Each call succeeds, and the single
  // check for "copy" afterwards covers all three.
  auto bare = make_owner("bare", false);
  EXPECT_TRUE(duplicate(bare, root / "copy.md").ok());
  auto managed = make_owner("notes");
  EXPECT_TRUE(duplicate(managed, root / "copy.md").ok());
  fs::create_directories(root / "notes" / "Conversations");
  test::write_file(root / "notes" / "Conversations" / "only.txt", "text");
  EXPECT_TRUE(duplicate(managed, root / "copy.md").ok());
  EXPECT_FALSE(fs::exists(root / "copy"));
  // Source and destination being the same document is an error, even though this one has no
  // Markdown to copy.
  EXPECT_EQ(test::error_of(duplicate(managed, managed)), test::invalid("A conversation owner cannot duplicate itself"));
}

TEST_F(HistoryCopy, RefusesAnOccupiedDestinationOrALinkInTheHistory) {
  auto source = make_owner("notes");
  write_conversation("notes", test::kId, test::ready_transcript());
  auto destination = make_owner("copy");
  // A plain file takes the name the history would be published under. It must be reported and left
  // in place, not replaced.
  test::write_file(root / "copy" / "Conversations", "a file");
  EXPECT_EQ(test::error_of(duplicate(source, destination)),
            nlohmann::json({{"code", "already_exists"}, {"path", (root / "copy" / "Conversations").string()}}));
  // The list also shows that no staging folder stays behind after the refusal.
  EXPECT_EQ(tree(root / "copy"), (std::vector<std::string>{".velmar-resources", "Conversations"}));

  fs::remove(root / "copy" / "Conversations");
  // The link has a Markdown name and points to an ordinary file in the workspace. The whole copy
  // is refused; the link is neither followed nor skipped.
  fs::create_symlink(root / "copy.md", root / "notes" / "Conversations" / "link.md");
  EXPECT_EQ(test::error_of(duplicate(source, destination)), test::invalid("Conversation history contains a symbolic link"));
  EXPECT_EQ(tree(root / "copy"), (std::vector<std::string>{".velmar-resources"}));

  // A sibling folder without the marker is never adopted.
  fs::remove(root / "notes" / "Conversations" / "link.md");
  test::write_file(root / "other.md", "# Other\n");
  // The folder matches the destination's name but has no marker, so the copy must fail and put
  // nothing in it.
  fs::create_directories(root / "other");
  EXPECT_FALSE(duplicate(source, root / "other.md").ok());
  EXPECT_TRUE(fs::is_empty(root / "other"));
}

TEST_F(HistoryCopy, AFailureAtAnyStepLeavesNoPartialHistory) {
  auto source = make_owner("notes");
  write_conversation("notes", test::kId, test::ready_transcript());
  write_conversation("notes", test::kOtherId, test::ready_transcript(test::kOtherId));
  auto destination = make_owner("copy");
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  // Each step the copy takes, failed at its `nth` call: the file steps at
  // the second file, halfway through the copy; folder flushes at every call,
  // since the file writes flush their folder without failing for it.
  struct Fault {
    // The step's name as the hook receives it.
    const char* step;
    // Counted from one; zero stands for every call.
    int nth;
  };
  // The rename is failed at its second call and, separately, at its third, so clean-up is also
  // checked beyond the second file.
  for (auto [step, nth] : {Fault{"Stage conversation copy", 1}, Fault{"Create temporary file", 2},
                           Fault{"Sync temporary file", 2}, Fault{"Rename without replacement", 2},
                           Fault{"Rename without replacement", 3},
                           Fault{"Sync directory", 0}}) {
    // Set back for each fault, since the hook counts by reference and `nth` refers to calls within
    // one copy.
    int calls = 0;
    set_fs_step_hook([&, step = std::string(step), nth = nth](std::string_view s) {
      if (s != step) return 0;
      ++calls;
      // With nth = 2 the first matching call returns 0, the second EIO and later ones 0 again, so
      // clean-up after the failure is not disturbed. With nth = 0 the fault stays in force.
      return nth == 0 || calls == nth ? EIO : 0;
    });
    auto failed = duplicate(source, destination);
    // Cleared before the result is examined and the next fault is set up. `reset` covers the ways
    // out that do not pass here.
    set_fs_step_hook(nullptr);
    // A success means the fault had no effect, perhaps because a step was renamed. That is
    // recorded as a failure of the test, and the loop goes on to the other steps.
    if (failed.ok()) {
      ADD_FAILURE() << step << " never failed the copy";
      continue;
    }
    // The destination must be back to its marker alone. The next fault relies on this too, since
    // the folder is not rebuilt between rounds.
    EXPECT_EQ(tree(root / "copy"), (std::vector<std::string>{".velmar-resources"})) << step;
  }
  // A snapshot that is not UTF-8 stops the copy the same way.
  test::write_file(root / "notes" / "Conversations" / (std::string(test::kOtherId) + ".md"), "\xFF\xFE");
  // The bytes FF and FE do not occur in valid UTF-8. The other file is sound, yet nothing of it
  // may be published.
  EXPECT_FALSE(duplicate(source, destination).ok());
  EXPECT_EQ(tree(root / "copy"), (std::vector<std::string>{".velmar-resources"}));
}

TEST_F(HistoryCopy, ASourceConversationsThatIsNoRealFolderRefuses) {
  auto source = make_owner("notes");
  test::write_file(root / "copy.md", "# Copy\n");
  const auto not_real = test::invalid("Conversations must be a real directory");
  test::write_file(root / "notes" / "Conversations", "a file");
  EXPECT_EQ(test::error_of(duplicate(source, root / "copy.md")), not_real);
  fs::remove(root / "notes" / "Conversations");
  fs::create_directories(root / "elsewhere");
  // The linked folder holds a Markdown file, so following the link would find something to copy
  // and the test would notice.
  test::write_file(root / "elsewhere" / "a.md", "linked away");
  fs::create_directory_symlink(root / "elsewhere", root / "notes" / "Conversations");
  EXPECT_EQ(test::error_of(duplicate(source, root / "copy.md")), not_real);
  // The backup applies the same rule and gives the same message, so linked history cannot enter a
  // backup either.
  EXPECT_EQ(conversations::backup_history_files(granted(source)).error().to_json(), not_real);
  EXPECT_FALSE(fs::exists(root / "copy"));
}

TEST_F(HistoryCopy, TwoCopiesIntoOneDestinationPublishOnce) {
  auto source = make_owner("notes");
  write_conversation("notes", test::kId, test::ready_transcript());
  auto destination = make_owner("copy");
  // Each thread fills its own slot, and both are joined before the slots are read, so no lock is
  // needed here.
  std::optional<Result<Ok, NativeError>> results[2];
  {
    // The paths are authorized inside the thread, as two separate requests would do. An exception
    // from granted() would not be caught here and would end the process.
    std::thread a([&] { results[0].emplace(conversations::duplicate_conversation_companion(granted(source), granted(destination))); });
    std::thread b([&] { results[1].emplace(conversations::duplicate_conversation_companion(granted(source), granted(destination))); });
    a.join();
    b.join();
  }
  // The two booleans add up to 1 when exactly one copy succeeded; 0 or 2 would mean both lost or
  // both published.
  EXPECT_EQ(results[0]->ok() + results[1]->ok(), 1);
  for (auto& r : results)
    if (!r->ok()) {
      // The loser must learn that the destination is taken, whichever point of its own copy it had
      // reached.
      EXPECT_EQ(r->error().code, NativeError::Code::AlreadyExists);
    }
  // One complete history and no staging folder from the losing copy.
  EXPECT_EQ(tree(root / "copy"),
            (std::vector<std::string>{".velmar-resources", "Conversations", "Conversations/" + std::string(test::kId) + ".md"}));
}

TEST_F(HistoryCopy, EnforcesItsLimitsBeforeCopying) {
  auto source = make_owner("notes");
  auto file = write_conversation("notes", test::kId, "");
  // The file is extended to its limit without writing the bytes. A file of exactly this size is
  // still accepted.
  fs::resize_file(file, conversations::kMaxHistoryFileBytes);
  // Collects and checks the history without copying it, so limits can be tested with no
  // destination.
  auto history = conversations::history_files(granted(source));
  ASSERT_TRUE(history.ok());
  EXPECT_EQ((*history)->files.size(), 1u);
  // One byte above the limit is enough for a refusal.
  fs::resize_file(file, conversations::kMaxHistoryFileBytes + 1);
  EXPECT_EQ(conversations::history_files(granted(source)).error().to_json(),
            nlohmann::json({{"code", "limit_reached"}, {"limit", "saved history exceeds the local copy limit"}}));
  // Removed so that it does not count towards the total measured next.
  fs::remove(file);

  // The total is inclusive too; sparse files keep this cheap on disk.
  auto folder = root / "notes" / "Conversations";
  // Fills the total with files that are each at the single-file limit. The number of files is the
  // total limit divided by the file limit, so the sum reaches the total without any one file being
  // too large.
  for (std::uint64_t i = 0; i < conversations::kMaxHistoryBytes / conversations::kMaxHistoryFileBytes; ++i) {
    test::write_file(folder / (std::to_string(i) + ".md"), "");
    fs::resize_file(folder / (std::to_string(i) + ".md"), conversations::kMaxHistoryFileBytes);
  }
  EXPECT_TRUE(conversations::history_files(granted(source)).ok());
  // A single byte more, in a file far below its own limit, so the refusal can come from the total
  // alone.
  test::write_file(folder / "over.markdown", "x");
  EXPECT_EQ(conversations::history_files(granted(source)).error().to_json(),
            nlohmann::json({{"code", "limit_reached"}, {"limit", "saved history exceeds the local copy limit"}}));
  fs::remove_all(folder);
  // A fresh folder leaves the entry count as the sole limit in play.
  fs::create_directory(folder);

  // The folder counts as one entry: 99,999 more pass, one more does not.
  for (int i = 0; i < 99999; ++i) test::write_file(folder / (std::to_string(i) + ".txt"), "");
  // The text files would not be copied but still count as entries: 99,999 files and the folder
  // make 100,000, which passes. The next file makes 100,001.
  EXPECT_TRUE(conversations::history_files(granted(source)).ok());
  test::write_file(folder / "one-more.txt", "");
  EXPECT_EQ(conversations::history_files(granted(source)).error().to_json(),
            nlohmann::json({{"code", "limit_reached"}, {"limit", "too many saved conversation entries"}}));
}

TEST_F(HistoryCopy, BackupTakesTheHistoryAndTheMarker) {
  auto source = make_owner("notes");
  // Without a Conversations folder the marker is still backed up, so the restored folder remains a
  // managed one.
  EXPECT_EQ(*conversations::backup_history_files(granted(source)),
            (std::vector<fs::path>{root / "notes" / resource_files::kMarkerName}));
  // Written in the reverse of the expected order: the id starting with 9 comes first here but
  // second in the list. The marker follows the conversations.
  auto b = write_conversation("notes", test::kOtherId, test::ready_transcript(test::kOtherId));
  auto a = write_conversation("notes", test::kId, test::ready_transcript());
  EXPECT_EQ(*conversations::backup_history_files(granted(source)),
            (std::vector<fs::path>{a, b, root / "notes" / resource_files::kMarkerName}));
  test::write_file(root / "notes.mdlock", "sealed");
  fs::create_directories(root / "notes.mdlock.d");
  // The sealed document shares its stem with notes.md, whose history is still on disk beside it.
  // None of that history may be listed for it.
  EXPECT_TRUE(conversations::backup_history_files(granted(root / "notes.mdlock"))->empty());
  // An owner without a resource folder gives an empty list, not an error.
  EXPECT_TRUE(conversations::backup_history_files(granted(make_owner("bare", false)))->empty());
}

}  // namespace
}  // namespace velmar
