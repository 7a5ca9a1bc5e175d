// The transfer commands with a folder inside a grant that another program
// keeps exchanging with a link to an outside folder holding the same names:
// whatever they answer, nothing outside may be read, created or replaced,
// and no grant may be recorded there.
#include <algorithm>
#include <chrono>
#include <optional>

#include "fs/tree_snapshot.hpp"
#include "support/exchange_loop.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

const char* kEmptyState = R"({"schemaVersion":1,"data":{}})";
constexpr int kSwapRounds = 100;
constexpr std::chrono::seconds kRaceLimit{20};

// One command raced against the swap of `sub` (inside a grant) with a link
// to `outside`, which the case fills with look-alikes of what `sub` holds.
struct SwapCase {
  const char* command;
  fs::path sub;
  std::function<void(const fs::path& inside, const fs::path& outside)> fill;
  std::function<Json(int round)> payload;
  // Whether an answer shows something that only the outside folder holds.
  std::function<bool(const Json& answer)> shows_outside;
  // When set, run after each round with the swap stopped and `sub` a
  // folder again.
  std::function<void()> after_round;
};

class TransferSwappedParent : public TransferWorld {
 protected:
  // `sub` a folder again and `link` the link, whichever way the swap ended.
  static void settle(const fs::path& sub, const fs::path& link) {
    if (fs::is_symlink(sub)) {
      ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
    }
  }

  bool grant_outside() {
    auto snapshot = registry->snapshot();
    if (!snapshot) return true;
    for (const GrantRecord& g : snapshot->grants)
      if (g.path.starts_with(fs::canonical(world.outside()).string())) return true;
    return false;
  }

  // How many rounds the command got through.
  int run(const SwapCase& c) {
    SCOPED_TRACE(c.command);
    const fs::path outside = fs::canonical(world.outside()) / c.command;
    fs::create_directories(c.sub);
    fs::create_directories(outside);
    c.fill(c.sub, outside);
    const fs::path link = c.sub.parent_path() / (c.sub.filename().string() + "-link");
    fs::create_directory_symlink(outside, link);
    const auto before = tree_snapshot(world.outside());
    int shown = 0, answered = 0;
    long swaps = 0;
    std::optional<ExchangeLoop> swapper;
    // Fast commands on a busy machine can get through many rounds before the
    // swap thread runs: the rounds go on until it has raced them (bounded).
    const auto deadline = std::chrono::steady_clock::now() + kRaceLimit;
    const auto raced = [&] { return swaps + (swapper ? swapper->swaps() : 0) > kSwapRounds; };
    for (int i = 0; i < kSwapRounds || (!raced() && std::chrono::steady_clock::now() < deadline); ++i) {
      if (!swapper) {
        swapper.emplace(c.sub.string(), link.string());
        swapper->wait_started(kRaceLimit);
      }
      auto answer = call(c.command, c.payload(i));
      answered += answer.ok();
      shown += answer.ok() && c.shows_outside(*answer);
      if (c.after_round) {
        swaps += swapper->swaps();
        swapper.reset();
        settle(c.sub, link);
        c.after_round();
      }
    }
    if (swapper) swaps += swapper->swaps();
    swapper.reset();  // the tree holds still while it is compared
    settle(c.sub, link);
    // On a busy machine the swap can win every round, and each refusal is
    // right. One call with the tree held still then shows the command works
    // here, so the refusals above were the race's and nothing else's.
    if (answered == 0) {
      auto calm = call(c.command, c.payload(kSwapRounds));
      EXPECT_TRUE(calm.ok()) << "the command never got through, even with the tree held still";
      answered += calm.ok();
      shown += calm.ok() && c.shows_outside(*calm);
      if (c.after_round) c.after_round();
    }
    EXPECT_GT(swaps, kSwapRounds);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(tree_snapshot(world.outside()), before);
    EXPECT_FALSE(grant_outside());
    return answered;
  }

  // An archive of one document holding `text`, moved to `to`; its revision.
  std::string archive_of(const std::string& text, const fs::path& to) {
    const fs::path doc = document("Source.md", text);
    auto receipt = call("export_transfer_archive_v1", export_payload("Made.velmar", kEmptyState, {doc}));
    EXPECT_TRUE(receipt.ok()) << receipt.error().dump();
    fs::rename(archives / "Made.velmar", to);
    fs::remove(doc);
    return receipt.ok() ? (*receipt)["archiveRevision"].get<std::string>() : "";
  }
};

bool mentions(const Json& answer, const std::string& text) { return answer.dump().find(text) != std::string::npos; }

TEST_F(TransferSwappedParent, InventoryListsOnlyTheGrantedFolder) {
  run({"list_transfer_markdown_inventory_v1", world.granted() / "Notes",
       [](const fs::path& inside, const fs::path& outside) {
         write_file(inside / "in.md", "inside");
         write_file(outside / "in.md", "outside");
         write_file(outside / "only-outside.md", "outside");
       },
       [this](int) { return Json{{"rootPath", (world.granted() / "Notes").string()}}; },
       [](const Json& answer) { return mentions(answer, "only-outside") || mentions(answer, "/outside/"); }});
}

TEST_F(TransferSwappedParent, SnapshotReadsOnlyTheGrantedFile) {
  run({"read_transfer_markdown_snapshot_v1", world.granted() / "Notes",
       [](const fs::path& inside, const fs::path& outside) {
         write_file(inside / "in.md", "inside");
         write_file(outside / "in.md", "outside");
       },
       [this](int) { return Json{{"path", (world.granted() / "Notes" / "in.md").string()}}; },
       [](const Json& answer) { return answer.value("text", "") != "inside"; }});
}

// A batch meets the same folder for every path while it is swapped: each
// path is judged as it is when its turn comes, never through a folder seen
// before.
TEST_F(TransferSwappedParent, SnapshotBatchesReadOnlyTheGrantedFiles) {
  const fs::path notes = world.granted() / "Batch";
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) paths.push_back((notes / ("n" + std::to_string(i) + ".md")).string());
  const auto fill = [](const fs::path& inside, const fs::path& outside) {
    for (int i = 0; i < 60; ++i) {
      const std::string name = "n" + std::to_string(i) + ".md";
      write_file(inside / name, "---\nfrom: inside\n---\n");
      write_file(outside / name, "---\nfrom: outside\n---\n");
    }
  };
  for (const char* command : {"read_transfer_markdown_snapshots_v1", "read_transfer_markdown_heads_v1"}) {
    const fs::path sub = notes / command;
    std::vector<std::string> asked;
    for (const std::string& p : paths) asked.push_back((sub / fs::path(p).filename()).string());
    run({command, sub, fill, [asked](int) { return Json{{"paths", asked}}; },
         [](const Json& answer) { return mentions(answer, "from: outside"); }});
  }
}

TEST_F(TransferSwappedParent, InspectionReadsOnlyTheGrantedArchive) {
  std::string inside_revision;
  run({"inspect_transfer_archive_v1", archives / "sub",
       [&](const fs::path& inside, const fs::path& outside) {
         inside_revision = archive_of("# inside\n", inside / "A.velmar");
         archive_of("# outside\n", outside / "A.velmar");
       },
       [this](int) { return Json{{"archivePath", (archives / "sub" / "A.velmar").string()}}; },
       [&](const Json& answer) { return answer.value("archiveRevision", "") != inside_revision; }});
}

TEST_F(TransferSwappedParent, ExportWritesOnlyWhereItAnswers) {
  const fs::path doc = document("Plan.md", "# Plan\n");
  const int answered = run({"export_transfer_archive_v1", archives / "sub",
       [](const fs::path&, const fs::path&) {},
       [this, doc](int round) {
         Json payload = export_payload("x.velmar", kEmptyState, {doc});
         payload["destination"] = (archives / "sub" / ("E" + std::to_string(round) + ".velmar")).string();
         return payload;
       },
       [this](const Json& answer) {
         // Read while the swap is still running, so it may miss; the
         // outside snapshot catches what this does not.
         const fs::path at = answer.value("destination", "");
         return at.parent_path() != archives / "sub";
       }});
  // Every archive answered is where its answer says, and only those.
  EXPECT_EQ(std::ranges::count_if(names_in(archives / "sub"), [](const std::string& n) { return n.ends_with(".velmar"); }),
            answered);
}

TEST_F(TransferSwappedParent, ExportReadsOnlyTheGrantedDocuments) {
  // The one document inside, with its precondition taken while nothing swaps.
  const fs::path notes = library / "Notes";
  fs::create_directories(notes);
  write_file(notes / "in.md", "inside");
  const Json payload = export_payload("x.velmar", kEmptyState, {notes / "in.md"});
  fs::remove(notes / "in.md");
  run({"export_transfer_archive_v1", notes,
       [](const fs::path& inside, const fs::path& outside) {
         write_file(inside / "in.md", "inside");
         write_file(outside / "in.md", "outside");
         write_file(outside / "only-outside.md", "outside");
       },
       [this, payload](int round) {
         Json p = payload;
         p["destination"] = (archives / ("R" + std::to_string(round) + ".velmar")).string();
         return p;
       },
       // The archive holds the inside document and nothing else.
       [](const Json& answer) { return answer.value("documentCount", 0) != 1; }});
}

TEST_F(TransferSwappedParent, ImportCreatesAndGrantsOnlyInsideTheGrant) {
  const std::string revision = archive_of("# Plan\n", archives / "One.velmar");
  const fs::path sub = imports / "sub";
  const fs::path imported = sub / ("Velmar Import " + revision.substr(0, 12));
  int kept = 0;
  const int answered = run({"apply_transfer_archive_v1", sub,
       [](const fs::path&, const fs::path& outside) { write_file(outside / "theirs.md", "outside"); },
       [&](int) {
         return Json{{"archivePath", (archives / "One.velmar").string()},
                     {"expectedArchiveRevision", revision},
                     {"destinationParent", sub.string()}};
       },
       [&](const Json& answer) { return answer.value("destinationRoot", "") != imported.string(); },
       // A fresh start for the next round: the imported folder and its
       // Home grant go, the state is the one the page holds.
       [&] {
         if (!fs::exists(imported)) return;
         ++kept;
         EXPECT_EQ(read_file(imported / "Library" / "Source.md"), "# Plan\n");
         fs::remove_all(imported);
         (void)registry->revoke_trusted_selection(GrantRole::Home, imported);
         write_file(app_state, kEmptyState);
       }});
  // Every import answered left its folder inside; one whose grant the swap
  // refused keeps its folder too, for recovery, and answers the failure.
  EXPECT_GE(kept, answered);
}

}  // namespace

}  // namespace velmar::test
