// The archive's entries as other people's ZIP tools write them: readers
// find the entries by name whatever their order or method, and an archive
// holds exactly the manifest, the app state and the documents it lists.
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

// Exports one real archive and unpacks it, so that each test can pack the same files again in
// another order, by another method or with some left out. What is refused then comes from the
// packing and not from the contents.
class ArchiveFormat : public TransferWorld {
 protected:
  // The base class must be set up first, because the document, the export call and the archive
  // folder used here come from it.
  void SetUp() override {
    TransferWorld::SetUp();
    const fs::path doc = document("Notes/Plan.md", "# Plan\n\nWords.\n");
    auto receipt = call("export_transfer_archive_v1",
                        export_payload("Ours.velmar", R"({"schemaVersion":1,"data":{}})", {doc}));
    ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
    tree = world.dir / "tree";
    fs::create_directories(tree);
    int status = -1;
    const std::string out =
        run_output("bsdtar -xf " + shell_quoted(archives / "Ours.velmar") + " -C " + shell_quoted(tree) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // A document's entry is named after the revision of its bytes, so this text must stay equal to
    // the one written above.
    document_entry = "documents/" + revision_for_bytes("# Plan\n\nWords.\n") + ".md";
  }

  // bsdtar's own ZIP writer, given the entries in this order.
  fs::path repacked(const std::string& name, const std::string& entries, const std::string& options = "") {
    const fs::path archive = archives / name;
    int status = -1;
    // The command runs inside the tree so that entries get names relative to it. The entry list is
    // not quoted, because the shell has to split it into separate names; a name with a space would
    // break apart.
    const std::string out = run_output("cd " + shell_quoted(tree) + " && bsdtar --format zip " + options + " -cf " +
                                           shell_quoted(archive) + " " + entries + " 2>&1",
                                       &status);
    // An EXPECT is used because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(status, 0) << out;
    return archive;
  }

  // An inspection's answer without what names the archive's bytes.
  static Json what_it_holds(Json answer) {
    answer.erase("archiveRevision");
    answer.erase("suggestedFolderName");
    return answer;
  }

  Json inspected(const fs::path& archive) {
    auto answer = call("inspect_transfer_archive_v1", {{"archivePath", archive.string()}});
    // A refusal is wrapped under its own key, so a caller can tell it from an answer and still
    // print either one.
    return answer.ok() ? *answer : Json{{"refused", answer.error()}};
  }

  fs::path tree;
  std::string document_entry;
};

TEST_F(ArchiveFormat, EntriesAreFoundByNameWhateverTheirOrderAndMethod) {
  const Json ours = inspected(archives / "Ours.velmar");
  ASSERT_FALSE(ours.contains("refused")) << ours.dump();
  const std::string reversed = "manifest.json state/appstate.json " + document_entry;
  // The same entries are packed once uncompressed and once deflated; both must inspect like the
  // export's own archive.
  for (const std::string& options : {std::string("--options zip:compression=store"), std::string("--options zip:compression=deflate")}) {
    const Json theirs = inspected(repacked("Theirs.velmar", reversed, options));
    ASSERT_FALSE(theirs.contains("refused")) << options << ": " << theirs.dump();
    EXPECT_EQ(what_it_holds(theirs), what_it_holds(ours)) << options;
    fs::remove(archives / "Theirs.velmar");
  }
}

TEST_F(ArchiveFormat, AnArchiveHoldsExactlyItsListedEntries) {
  // The extra file lies in the tree for all the cases but is packed only where the entry list
  // names it.
  write_file(tree / "readme.txt", "hello\n");
  struct Case {
    std::string name;
    std::string entries;
    std::string message;
  };
  // Naming the folder "state" makes bsdtar store an entry for the folder itself and then the file
  // below it. The app state is thus present, and the folder entry alone causes the refusal.
  const Case cases[] = {
      {"an extra file", "manifest.json state/appstate.json readme.txt " + document_entry,
       "Transfer archive contains missing or unexpected entries"},
      {"a document missing", "manifest.json state/appstate.json", "Transfer archive contains missing or unexpected entries"},
      {"no manifest", "state/appstate.json " + document_entry, "Transfer archive is missing its manifest or app state"},
      {"a folder entry", "manifest.json state " + document_entry, "Transfer archive contains an unsafe entry"},
  };
  for (const Case& c : cases) {
    const Json answer = inspected(repacked("Odd.velmar", c.entries));
    EXPECT_EQ(answer["refused"].value("message", ""), c.message) << c.name << ": " << answer.dump();
    fs::remove(archives / "Odd.velmar");
  }
}


// Other people's tools test and unpack what the export writes, from a
// manifest of no documents to one deflated in several pieces.
TEST_F(TransferWorld, OtherToolsReadTheExportWhateverTheManifestsSize) {
  struct Case {
    const char* name;
    int documents;
  } cases[] = {{"Empty.velmar", 0}, {"One.velmar", 1}, {"Large.velmar", 3000}};
  // The list is kept across the rounds, because the files of earlier rounds stay in the library.
  // The three exports therefore hold 0, 1 and 3001 documents.
  std::vector<fs::path> docs;  // each export holds the library as it is
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.documents; ++i)
      docs.push_back(document(std::string(c.name) + "/Folder " + std::to_string(i % 30) + "/Note " + std::to_string(i) + ".md",
                              "# Note " + std::to_string(i) + "\n"));
    auto receipt = call("export_transfer_archive_v1", export_payload(c.name, R"({"schemaVersion":1,"data":{}})", docs));
    ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
    const fs::path archive = archives / c.name;
    int status = -1;
    // Has unzip read every entry and compare its checksum, without writing any files.
    const std::string tested = run_output("unzip -t " + shell_quoted(archive) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    const fs::path tree = world.dir / (std::string(c.name) + ".tree");
    fs::create_directories(tree);
    const std::string unpacked =
        run_output("bsdtar -xf " + shell_quoted(archive) + " -C " + shell_quoted(tree) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << unpacked;
    const Json unpacked_manifest = Json::parse(read_file(tree / "manifest.json"));
    // Compares the manifest as bsdtar unpacked it with the one the test helper reads from the
    // archive, as parsed JSON, so spacing and key order do not matter.
    EXPECT_EQ(unpacked_manifest, manifest_of(archive));
    // More than one piece of the manifest's deflating.
    if (c.documents > 1000) {
      // Guards the premise of the large case: the manifest must exceed 256 KiB (262144 bytes),
      // which 3001 documents reach at about 88 bytes each. If the records shrank below that, the
      // case would no longer cover a manifest deflated in several pieces.
      EXPECT_GT(fs::file_size(tree / "manifest.json"), std::size_t{256} << 10);
    }
  }
}

}  // namespace

}  // namespace velmar::test
