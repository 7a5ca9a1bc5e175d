// Archives from anyone: names that climb out or are not files, duplicates,
// ZIP64 and overlap tricks, a deflate bomb, encryption, truncation at every
// 4 KiB and manifests that lie are each refused with their own error, by the
// inspection and by the import, and nothing is left anywhere.
#include <unistd.h>

#include "test_paths.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

// One row of the refusal table. The archive field is the key under which the script's JSON listing
// gives the built file's path; code and text are what the refusal of that file must carry.
struct Refusal {
  const char* archive;
  const char* code;
  const char* text;  // the message, the limit text or the io_error operation; @DOC@ is the document's entry
};

// The names must match the script's listing exactly: the test compares the counts and looks up
// each row, so a case added on one side alone fails. Rows with two faults fix the order of the
// checks. In slip_and_bad_state the entry name is answered ahead of the app state, in
// changed_document_and_bad_state the app state ahead of the document's content, and in
// reserved_name_and_changed_document the manifest's path ahead of the content.
const Refusal kRefusals[] = {
    {"zip_slip", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"absolute", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"drive", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"backslash", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"directory", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"long_name", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"invalid_utf8_name", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"encrypted", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"bzip2", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"symlink", "invalid_argument", "Transfer archive entries must be regular files"},
    {"duplicate", "invalid_argument", "Transfer archive contains duplicate or colliding entries"},
    {"case_collision", "invalid_argument", "Transfer archive contains duplicate or colliding entries"},
    {"extra_entry", "invalid_argument", "Transfer archive contains missing or unexpected entries"},
    {"bomb", "limit_reached", "transfer entry manifest.json exceeds 16777216 bytes"},
    {"bomb_at_limit", "io_error", "Read transfer archive entry"},
    {"bomb_past_limit", "limit_reached", "transfer entry @DOC@ exceeds 67108864 bytes"},
    {"overlap", "io_error", "Inspect transfer archive entry"},
    {"zip64_count", "limit_reached", "transfer archives are limited to 100002 entries"},
    {"zip64_missing", "io_error", "Open transfer archive"},
    {"not_zip", "io_error", "Open transfer archive"},
    {"bad_crc", "io_error", "Read transfer archive entry"},
    {"lying_hash", "invalid_argument", "Transfer Markdown content does not match its manifest"},
    {"changed_document", "invalid_argument", "Transfer Markdown content does not match its manifest"},
    {"manifest_slip", "invalid_argument", "Transfer path contains an invalid component"},
    {"reserved_name", "invalid_argument", "Transfer path contains an invalid component"},
    {"bad_json", "invalid_argument", "Transfer manifest is not valid JSON"},
    {"missing_state", "invalid_argument", "Transfer archive is missing its manifest or app state"},
    {"state_not_utf8", "invalid_argument", "Transfer app state must be valid UTF-8"},
    {"hierarchy_without_layout", "invalid_argument", "Transfer hierarchy requires an organized schema-v2 project layout"},
    {"document_not_utf8", "invalid_argument", "Transfer Markdown content does not match its manifest"},
    {"slip_and_bad_state", "invalid_argument", "Transfer archive contains an unsafe entry"},
    {"bad_json_and_bad_state", "invalid_argument", "Transfer manifest is not valid JSON"},
    {"missing_manifest_and_bad_state", "invalid_argument", "Transfer archive is missing its manifest or app state"},
    {"changed_document_and_bad_state", "invalid_argument", "Transfer app state must be valid UTF-8"},
    {"reserved_name_and_changed_document", "invalid_argument", "Transfer path contains an invalid component"},
};

// Picks the field that tells one refusal from another of the same code: a reached limit is
// described under "limit", a failed read under "operation", anything else under "message". The
// error must be an object with a "code".
std::string error_text(const Json& error) {
  const std::string code = error["code"];
  if (code == "limit_reached") return error["limit"];
  if (code == "io_error") return error["operation"];
  return error.value("message", "");
}

// Exports one good archive for each test. The tests derive their files from it, so a refusal comes
// from what was altered and not from how the archive was first made.
class HostileArchives : public TransferWorld {
 protected:
  // The base set-up runs first because the folders and the calls used below come from it. A fatal
  // assertion here keeps the test body from running without its archive.
  void SetUp() override {
    TransferWorld::SetUp();
    const fs::path doc = document("Notes/Plan.md", "# Plan\n\nSome words that compress well well well.\n");
    auto receipt = call("export_transfer_archive_v1",
                        export_payload("Valid.velmar", R"({"schemaVersion":1,"data":{}})", {doc}));
    ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
    valid = archives / "Valid.velmar";
  }

  // Inspection and import both refuse; the import leaves nothing in the
  // folder it was to import into, and no snapshot stays in the cache.
  Json refused_everywhere(const fs::path& archive) {
    auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", archive.string()}});
    EXPECT_FALSE(inspected.ok()) << archive;
    // The revision given is not one an inspection returned. Since the import's error must still
    // equal the inspection's, which was given no revision to compare, this also shows that a bad
    // archive is reported ahead of a revision conflict.
    auto imported = call("apply_transfer_archive_v1", {{"archivePath", archive.string()},
                                                       {"expectedArchiveRevision", std::string(64, '0')},
                                                       {"destinationParent", imports.string()}});
    EXPECT_FALSE(imported.ok()) << archive;
    // An error can be compared only when both calls failed; if one passed, the expectations above
    // have already recorded it.
    if (!imported.ok() && !inspected.ok()) {
      EXPECT_EQ(imported.error(), inspected.error()) << archive;
    }
    EXPECT_TRUE(names_in(imports).empty()) << archive;
    EXPECT_TRUE(names_in(cache / "velmar" / "tmp").empty()) << archive;
    // The archive carries this same text, but an import that went through would add its own
    // fields, such as the new home folder, so a written state would still show here.
    EXPECT_EQ(read_file(app_state), R"({"schemaVersion":1,"data":{}})");
    // A refused import withdraws the parent's grant; give it back for the next case.
    EXPECT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, imports).ok());
    // Null when the inspection wrongly passed, otherwise the error for the caller to match.
    return inspected.ok() ? Json() : inspected.error();
  }

  fs::path valid;
};

TEST_F(HostileArchives, EachTrickIsRefusedWithItsOwnError) {
  const fs::path corpus = world.dir / "archives" / "corpus";
  fs::create_directories(corpus);
  // Starts as a failure, so only a status really reported as 0 lets the listing be parsed.
  int status = -1;
  const std::string script = (fs::path(source_dir()) / "tests/transfer/hostile_archives.py").string();
  const std::string listing =
      run_output("python3 " + shell_quoted(script) + " " + shell_quoted(valid) + " " + shell_quoted(corpus), &status);
  ASSERT_EQ(status, 0) << listing;
  const Json cases = Json::parse(listing);
  ASSERT_EQ(cases.size(), std::size(kRefusals));
  // The unaltered archive must pass, or the refusals below would prove nothing. The snapshot this
  // inspection holds is let go by the first refused one.
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", valid.string()}});
  ASSERT_TRUE(inspected.ok());
  const std::string doc = manifest_of(valid)["documents"][0]["archivePath"];
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.archive);
    ASSERT_TRUE(cases.contains(r.archive));
    const Json error = refused_everywhere(cases[r.archive].get<std::string>());
    EXPECT_EQ(error.value("code", ""), r.code) << error.dump();
    std::string text = r.text;
    // Five is the length of the placeholder. The entry's name is known only once the archive is
    // exported, so it is read from the manifest and put in here.
    if (auto at = text.find("@DOC@"); at != std::string::npos) text.replace(at, 5, doc);
    EXPECT_EQ(error_text(error), text) << error.dump();
  }
}

TEST_F(HostileArchives, EveryTruncationIsRefused) {
  // Text that hardly compresses, so that the archive spans several blocks.
  std::vector<fs::path> docs;
  // A fixed start gives the same text on every run, and it is not reset between documents, so the
  // four differ.
  std::uint64_t state = 42;
  for (int d = 0; d < 4; ++d) {
    std::string text = "# Part " + std::to_string(d) + "\n";
    for (int i = 0; i < 6000; ++i) {
      // The multiplication wraps modulo 2^64, which is defined for unsigned integers. The top four
      // bits give 0 to 15, so letters 'a' to 'p'; 24,000 letters of about four bits each leave
      // roughly 12,000 bytes after compression, well over one 4096-byte step.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      text.push_back(static_cast<char>('a' + (state >> 60)));
    }
    docs.push_back(document("Notes/Part " + std::to_string(d) + ".md", text));
  }
  // The document written in SetUp, still in the library.
  docs.push_back(library / "Notes/Plan.md");
  auto receipt = call("export_transfer_archive_v1", export_payload("Large.velmar", R"({"schemaVersion":1,"data":{}})", docs));
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  const std::string bytes = read_file(archives / "Large.velmar");
  // Ensures at least two cuts, at 0 and at 4096.
  ASSERT_GT(bytes.size(), 4096u);
  // Begins with an empty file and stops below the full size, so the whole archive is never among
  // the cuts.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 4096) {
    SCOPED_TRACE(cut);
    const fs::path cut_archive = archives / ("cut-" + std::to_string(cut) + ".velmar");
    write_file(cut_archive, bytes.substr(0, cut));
    const Json error = refused_everywhere(cut_archive);
    EXPECT_EQ(error.value("code", ""), "io_error") << error.dump();
  }
  // And one byte short of whole.
  const fs::path short_archive = archives / "short.velmar";
  // Only the tail of the ZIP's end record is lost. Both calls must refuse alike, but the code is
  // left open.
  write_file(short_archive, bytes.substr(0, bytes.size() - 1));
  refused_everywhere(short_archive);
}

// The copies have the same bytes as the good archive, so the name alone decides: .zip is refused,
// while .VELMAR passes because the extension's case does not matter.
TEST_F(HostileArchives, WrongNameOrStaleRevisionIsRefusedBeforeAnythingIsWritten) {
  fs::copy_file(valid, archives / "archive.zip");
  auto zip = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "archive.zip").string()}});
  ASSERT_FALSE(zip.ok());
  EXPECT_EQ(zip.error()["message"], "Portable transfers must use the .velmar extension");
  fs::copy_file(valid, archives / "Upper.VELMAR");
  EXPECT_TRUE(call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Upper.VELMAR").string()}}).ok());

  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", valid.string()}});
  ASSERT_TRUE(inspected.ok());
  const std::string stale = std::string(64, 'a');
  auto imported = call("apply_transfer_archive_v1", {{"archivePath", valid.string()},
                                                     {"expectedArchiveRevision", stale},
                                                     {"destinationParent", imports.string()}});
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error()["code"], "revision_conflict");
  // The conflict names the archive's actual revision, the one the inspection gave.
  EXPECT_EQ(imported.error()["currentRevision"], (*inspected)["archiveRevision"]);
  EXPECT_TRUE(names_in(imports).empty());
  // The refusal also uses up the destination's grant, so a retry needs the folder granted again.
  EXPECT_FALSE(has_grant(imports, GrantRole::TransferDestination));
}

}  // namespace

}  // namespace velmar::test
