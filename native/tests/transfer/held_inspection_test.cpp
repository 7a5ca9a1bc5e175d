// The inspection the page was shown is held, with its private snapshot, for
// the import that follows: the import of the same bytes uses it up, an
// archive changed meanwhile is inspected again and refused as stale, and a
// new pick or inspection, or an import the page ends, lets the held one go.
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
