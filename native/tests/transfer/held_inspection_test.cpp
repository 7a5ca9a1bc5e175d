// The inspection the page was shown is held, with its private snapshot, for
// the import that follows: the import of the same bytes uses it up, an
// archive changed meanwhile is inspected again and refused as stale, and a
// new pick or inspection, or an import the page ends, lets the held one go.
#include <sys/stat.h>

#include <atomic>

#include "fs/fs_step.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

constexpr const char* kHeldState = R"({"schemaVersion":1,"data":{}})";

class HeldInspections : public TransferWorld {
 protected:
  void SetUp() override {
    TransferWorld::SetUp();
    archive = exported("Valid.velmar", "# Plan\n\nFirst words.\n");
  }

  fs::path exported(const std::string& name, const std::string& text) {
    const fs::path doc = document("Notes/Plan.md", text);
    auto receipt = call("export_transfer_archive_v1", export_payload(name, kHeldState, {doc}));
    EXPECT_TRUE(receipt.ok()) << receipt.error().dump();
    return archives / name;
  }

  std::string inspect(const fs::path& path) {
    auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", path.string()}});
    EXPECT_TRUE(inspected.ok()) << inspected.error().dump();
    return inspected.ok() ? (*inspected)["archiveRevision"].get<std::string>() : "";
  }

  catalogue::Answer import(const std::string& revision) {
    return call("apply_transfer_archive_v1", {{"archivePath", archive.string()},
                                              {"expectedArchiveRevision", revision},
                                              {"destinationParent", imports.string()}});
  }

  std::size_t snapshots() { return names_in(cache / "velmar" / "tmp").size(); }

  fs::path archive;
};

TEST_F(HeldInspections, TheImportUsesUpTheSnapshotItsInspectionKept) {
  const std::string revision = inspect(archive);
  EXPECT_EQ(snapshots(), 1u);
  auto receipt = import(revision);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  EXPECT_EQ(read_file(fs::path((*receipt)["destinationRoot"].get<std::string>()) / "Library/Notes/Plan.md"),
            "# Plan\n\nFirst words.\n");
  EXPECT_EQ(snapshots(), 0u);
}

TEST_F(HeldInspections, AnArchiveChangedSinceItsInspectionIsRefusedAsStale) {
  const std::string shown = inspect(archive);
  const fs::path other = exported("Other.velmar", "# Plan\n\nOther words.\n");
  fs::copy_file(other, archive, fs::copy_options::overwrite_existing);
  auto refused = import(shown);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["code"], "revision_conflict");
  EXPECT_EQ(refused.error()["currentRevision"], revision_for_bytes(read_file(other)));
  EXPECT_TRUE(names_in(imports).empty());
  EXPECT_EQ(snapshots(), 0u);
}

// The import reads only the snapshot its inspection checked, never the
// file again: what changes under it once the import has begun writing,
// the archive rewritten in place or the snapshot's folder removed, changes
// nothing it writes.
TEST_F(HeldInspections, WhatChangesUnderAnImportUnderWayIsNotWhatItWrites) {
  const std::string other = read_file(exported("Other.velmar", "# Plan\n\nOther words.\n"));
  struct stat before{};
  ASSERT_EQ(::stat(archive.c_str(), &before), 0);
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the archive rewritten in place", [&] { write_file(archive, other); }},
      {"the snapshot's folder removed",
       [&] {
         for (const std::string& name : names_in(cache / "velmar" / "tmp")) fs::remove_all(cache / "velmar" / "tmp" / name);
       }},
  };
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = read_file(archive);
    const std::string revision = inspect(archive);
    std::atomic<bool> changed{false};
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Write imported Markdown" && !changed.exchange(true)) c.change();
      return 0;
    });
    auto receipt = import(revision);
    set_fs_step_hook(nullptr);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
    const fs::path root = (*receipt)["destinationRoot"].get<std::string>();
    EXPECT_EQ(read_file(root / "Library/Notes/Plan.md"), "# Plan\n\nFirst words.\n");
    EXPECT_EQ(snapshots(), 0u);
    fs::remove_all(root);
    write_file(archive, original);
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, imports).ok());
  }
  struct stat after{};
  ASSERT_EQ(::stat(archive.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
}

TEST_F(HeldInspections, ANewPickOrInspectionLetsTheHeldSnapshotGo) {
  const fs::path broken = archives / "Broken.velmar";
  write_file(broken, "not a zip archive");
  struct Case {
    const char* what;
    std::function<void()> then;
  } cases[] = {
      {"a cancelled pick of another archive", [&] { EXPECT_TRUE(call("pick_transfer_archive_grant", Json::object()).ok()); }},
      {"an inspection that fails",
       [&] { EXPECT_FALSE(call("inspect_transfer_archive_v1", {{"archivePath", broken.string()}}).ok()); }},
      {"an import refused before it reaches the archive",
       [&] {
         EXPECT_FALSE(call("apply_transfer_archive_v1", {{"archivePath", archive.string()},
                                                         {"expectedArchiveRevision", "r"},
                                                         {"destinationParent", (world.dir / "ungranted").string()}})
                          .ok());
       }},
      // The question declined, the parent pick cancelled, the page's own
      // check refusing: none reaches the core but this.
      {"an import the page ends before applying",
       [&] { EXPECT_TRUE(call("release_transfer_inspection_v1", Json::object()).ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inspect(archive);
    ASSERT_EQ(snapshots(), 1u);
    c.then();
    EXPECT_EQ(snapshots(), 0u);
  }
  // A second inspection holds its own snapshot in place of the first.
  inspect(archive);
  inspect(archive);
  EXPECT_EQ(snapshots(), 1u);
}

}  // namespace

}  // namespace velmar::test
