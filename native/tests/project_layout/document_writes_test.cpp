/*
 * Exercises document writes on real files, from decoding a request and preparing it against a root
 * to publishing new bytes and then undoing or confirming them. The fixture gives each test one
 * document holding "old\n" and an owner-only transaction folder. Publishing leaves the old bytes
 * in an originals folder inside that transaction folder, under a name built from the write's
 * index. The recovery tests use those names to arrange on-disk states by hand, then hand over a
 * journal of path, old revision and new revision from which the code must work out what happened.
 */
#include "project_layout/document_writes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/extended_attributes.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/posix_acl.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

class DocumentWrites : public ::testing::Test {
 protected:
  // The transaction folder lies beside the root in one temporary directory, so the tests can move
  // files between the two with a plain rename, which does not work across filesystems.
  void SetUp() override {
    fs::create_directories(root / "A -- Project");
    fs::create_directory(transaction);
    fs::permissions(transaction, fs::perms::owner_all);
    test::write_file(doc, "old\n");
  }
  // Builds a prepared write directly, without going through preparation. Its expected revision is
  // that of the bytes SetUp wrote, so it fits only while the document still holds "old\n".
  PreparedDocumentWrite write(const std::string& text = "new\n") const {
    return {doc, revision_for_bytes("old\n"), text};
  }
  // Creates the folder on disk at each call, so a test calls it once and keeps the path; the
  // recovery test removes the old folder before calling it again.
  fs::path originals() { return create_document_originals_directory(transaction).value(); }

  // Must stay the first member: the paths below are initialised from it, and members are
  // initialised in declaration order.
  velmar::test::TempDir tmp;
  fs::path root = tmp / "Velmar";
  fs::path transaction = tmp / "T";
  fs::path doc = root / "A -- Project/notes.md";
};

TEST_F(DocumentWrites, PreparationRefusesEachBadInputBeforeWriting) {
  const std::string old_rev = revision_for_bytes("old\n");
  fs::create_directory_symlink(root / "A -- Project", root / "Link");
  test::write_file(root / "plain.txt", "x");
  fs::create_hard_link(doc, root / "twin.md");
  // The link above gives notes.md a second name, so that file is now refused as hard-linked too.
  // This separate file has one name only, which lets the other rows get as far as the check they
  // are about.
  test::write_file(root / "alone.md", "old\n");
  struct Case {
    std::vector<OrganizeDocumentWriteInput> inputs;
    std::string expected;
  };
  // One byte over the limit, 67108865 in all; the end of the test tries exactly 67108864.
  const std::string big(kDocumentWriteLimit + 1, 'x');
  // Each row breaks a rule and names the message it must produce. The root itself counts as
  // outside the root, and a link is refused even when its target lies inside. Link/notes.md is
  // also hard-linked through twin.md, so that row shows the symbolic link being reported first.
  // The last row has a revision that does not belong to the file's bytes.
  const std::vector<Case> cases{
      {{{(root / "alone.md").string(), "", "t"}}, "a document write has no expected revision"},
      {{{(root / "alone.md").string(), old_rev, big}}, "document writes are limited to 67108864 bytes each"},
      {{{"alone.md", old_rev, "t"}}, "Path must be absolute"},
      {{{(tmp / "outside.md").string(), old_rev, "t"}}, "is outside the Velmar root"},
      {{{root.string(), old_rev, "t"}}, "is outside the Velmar root"},
      {{{(root / "Link/notes.md").string(), old_rev, "t"}}, "passes through a symbolic link"},
      {{{(root / "twin.md").string(), old_rev, "t"}}, "is hard-linked"},
      {{{(root / "plain.txt").string(), old_rev, "t"}}, "is not an exact Markdown file"},
      {{{(root / "A -- Project").string(), old_rev, "t"}}, "is not a regular file"},
      {{{(root / "missing.md").string(), old_rev, "t"}}, "Path does not exist"},
      {{{(root / "alone.md").string(), old_rev, "a"}, {(root / "alone.md").string(), old_rev, "b"}},
       "appears more than once"},
      {{{(root / "alone.md").string(), std::string(64, 'a'), "t"}}, "The file changed outside Velmar"},
  };
  for (const auto& c : cases) {
    auto r = prepare_root_document_writes(root, c.inputs);
    ASSERT_FALSE(r.ok()) << c.expected;
    // Looks for a part of the text only, because the full error may also carry the path and the
    // operation.
    EXPECT_NE(r.error().text().find(c.expected), std::string::npos) << r.error().text();
  }
  EXPECT_EQ(test::read_file(root / "alone.md"), "old\n");
  // The limit is inclusive: a text of exactly 67108864 bytes passes, and the prepared write keeps
  // the absolute path it was given.
  const std::string exact(kDocumentWriteLimit, 'x');
  auto ok = prepare_root_document_writes(root, {{(root / "alone.md").string(), old_rev, exact}});
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->at(0).path, root / "alone.md");
}

TEST_F(DocumentWrites, InputsDecodeFromObjectsOrTriplesOnly) {
  // Both spellings may be mixed in one array. An object is read by field name, a triple by
  // position: path, expected revision, text.
  auto decoded = parse_document_write_inputs(
      nlohmann::json::parse(R"([{"path":"/a.md","expectedRevision":"r","text":"t"},["/b.md","s","u"]])"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->at(1).path, "/b.md");
  EXPECT_EQ(decoded->at(1).text, "u");
  // These messages are compared whole, so a change of wording or quoting fails here. An unknown
  // field, a missing field, a wrong element count and a wrong JSON type each have their own text.
  for (const auto& [json, message] : std::vector<std::pair<const char*, std::string>>{
           {R"([{"path":"/a.md","expectedRevision":"r","text":"t","x":1}])",
            "unknown field `x`, expected one of `path`, `expectedRevision`, `text`"},
           {R"([{"path":"/a.md","text":"t"}])", "missing field `expectedRevision`"},
           {R"([["/a.md","r"]])", "invalid length 2, expected struct OrganizeDocumentWriteInput with 3 elements"},
           {R"([["/a.md","r","t","u"]])", "invalid length 4, expected struct OrganizeDocumentWriteInput with 3 elements"},
           {R"([{"path":1,"expectedRevision":"r","text":"t"}])", "invalid type: integer `1`, expected a string"},
           {R"([["/a.md",null,"t"]])", "invalid type: null, expected a string"},
           {R"(["/a.md"])", "invalid type: string \"/a.md\", expected struct OrganizeDocumentWriteInput"},
           {R"({"path":"/a.md"})", "invalid type: map, expected a sequence"},
       })
    EXPECT_EQ(parse_document_write_inputs(nlohmann::json::parse(json)).error(), message);

  // The unknown key "other" is not what gets reported here; the absent newRevision is. The request
  // decoder above, by contrast, refuses an unknown field by name.
  auto journal = journal_document_writes_from_json(Json::parse(R"([{"path":"/a","expectedRevision":"x","other":1}])"));
  EXPECT_EQ(journal.error(), "missing field `newRevision`");
  EXPECT_EQ(journal_document_writes_from_json(Json::parse(R"([true])")).error(),
            "invalid type: boolean `true`, expected struct JournalDocumentWrite");
  const JournalDocumentWrite w{"/a.md", "x", "y"};
  EXPECT_EQ(to_json(w).dump(), R"({"path":"/a.md","expectedRevision":"x","newRevision":"y"})");
  EXPECT_EQ(*journal_document_write_from_json(to_json(w)), w);
  // The index is padded with zeros to eight digits, so 12 becomes 00000012; the suffix tells the
  // old bytes from the new ones.
  EXPECT_EQ(document_original_name(12), "00000012.original");
  EXPECT_EQ(document_published_name(0), "00000000.published");
}

TEST_F(DocumentWrites, PublishingKeepsTheOriginalAndTheFilesMetadata) {
  // Mode 0640 differs from both 0600 and the common 0644, so finding it again later shows that the
  // mode was carried over and did not come from a default.
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ::setxattr(doc.c_str(), "user.velmar-test", "v", 1, 0);
  const std::string acl = velmar::test::reader_acl();
  // Not every filesystem accepts an ACL, so the result decides whether the ACL is compared later.
  // Setting one also rewrites the group bits of the mode, so reader_acl has to agree with the 0640
  // set above.
  const bool has_acl = ::setxattr(doc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const auto o = originals();
  EXPECT_EQ(fs::status(o).permissions(), fs::perms::owner_all);
  auto published = publish_prepared_document(write(), o, 12);
  ASSERT_TRUE(published.ok()) << published.error().text();
  EXPECT_EQ(test::read_file(doc), "new\n");
  EXPECT_EQ(published->original, o / "00000012.original");
  EXPECT_EQ(test::read_file(published->original), "old\n");
  EXPECT_EQ(published->new_revision, revision_for_bytes("new\n"));
  EXPECT_EQ(fs::status(doc).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The document path now holds the new bytes, so the attributes are compared with those of the
  // original that was set aside.
  EXPECT_EQ(*extended_attributes_revision(doc), *extended_attributes_revision(published->original));
  if (has_acl) {
    // The buffer has exactly the expected size. A longer value would make getxattr return -1 and a
    // shorter one a smaller length, so the length check catches both.
    std::string copied(acl.size(), '\0');
    EXPECT_EQ(::getxattr(doc.c_str(), "system.posix_acl_access", copied.data(), copied.size()),
              static_cast<ssize_t>(acl.size()));
    EXPECT_EQ(copied, acl);
  }
  // One entry means that only the original is there and no temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(o), fs::directory_iterator()), 1);

  // Undoing moves the folder back to its starting point: the old bytes are at the document path,
  // the original is gone from the originals folder, and notes.md is again the only entry beside
  // itself.
  ASSERT_TRUE(rollback_published_document(*published).ok());
  EXPECT_EQ(test::read_file(doc), "old\n");
  EXPECT_FALSE(fs::exists(published->original));
  EXPECT_EQ(std::distance(fs::directory_iterator(doc.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DocumentWrites, RollbackOfAChangedDocumentTouchesNothing) {
  const auto o = originals();
  auto published = publish_prepared_document(write(), o, 0).value();
  test::write_file(doc, "edited\n");
  // "edited\n" matches neither the old nor the new revision, so the undo must report a conflict.
  // Both the edit and the original stay on disk, and no bytes are lost.
  auto r = rollback_published_document(published);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(test::read_file(doc), "edited\n");
  EXPECT_EQ(test::read_file(published.original), "old\n");
}

// Every failing step of publishing leaves the old bytes in place.
TEST_F(DocumentWrites, AFailingPublishStepNeverLosesTheDocument) {
  // A first run on a scratch document records the name of every step. The length of that list
  // tells the loop below how many failures to try, so a step added to publishing is covered
  // without changing this test.
  std::vector<std::string> steps;
  {
    velmar::test::TempDir probe;
    fs::create_directory(probe / "O");
    test::write_file(probe / "n.md", "old\n");
    // The hook's return value is an errno: 0 lets the step go ahead, anything else makes it fail.
    set_fs_step_hook([&](std::string_view s) { steps.emplace_back(s); return 0; });
    ASSERT_TRUE(publish_prepared_document({probe / "n.md", revision_for_bytes("old\n"), "new\n"}, probe / "O", 0).ok());
    set_fs_step_hook(nullptr);
  }
  const auto o = originals();
  // Counts from 1 because the hook compares after incrementing. With n = 2 the first step returns
  // 0 and the second EIO. The same n serves as the write's index, so this round's original would
  // be 00000002.original.
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    SCOPED_TRACE(steps[n - 1]);
    std::size_t count = 0;
    set_fs_step_hook([&](std::string_view) { return ++count == n ? EIO : 0; });
    auto r = publish_prepared_document(write(), o, n);
    // Cleared before the undo and the checks, so the failure can only strike publishing and the
    // hook does not outlive the count it refers to.
    set_fs_step_hook(nullptr);
    // Either outcome is accepted. If publishing succeeds despite the failed step, the undo must
    // restore the old bytes; if it fails, it must have put them back itself.
    if (r.ok()) {
      ASSERT_TRUE(rollback_published_document(*r).ok());
    } else {
      EXPECT_FALSE(fs::exists(o / document_original_name(n)));
    }
    EXPECT_EQ(test::read_file(doc), "old\n");
    EXPECT_TRUE(fs::is_empty(o)) << "temporary file left behind";
  }
}

TEST_F(DocumentWrites, AnotherUsersDocumentFailsAtOwnershipAndStays) {
  const fs::path folder = tmp / "shared";
  fs::create_directories(folder / "R");
  test::write_file(folder / "R/n.md", "old\n");
  // The folders go to user 65534 while n.md keeps its owner. A process running as that user can
  // rename entries there, but it cannot give a new file the document's owner.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((folder / "R").c_str(), 65534, 65534), 0);
  // Opens the temporary directory so that the unprivileged user can reach the folders inside it.
  fs::permissions(tmp.path(), fs::perms::all);
  // Reports through the returned text, where empty means success; the last line of the test
  // compares it.
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    // Root may give a file to any owner, so with uid 0 the ownership step has no reason to fail
    // and there is nothing to check.
    if (::geteuid() == 0) return "";
    if (::mkdir((folder / "O").c_str(), 0700) != 0) return "could not make the originals folder";
    auto r = publish_prepared_document({folder / "R/n.md", revision_for_bytes("old\n"), "new\n"}, folder / "O", 0);
    if (r.ok()) return "published another user's document";
    // Checking the operation name makes sure the ownership step refused, and not some earlier one
    // such as opening or moving the file.
    if (r.error().operation != "Preserve prepared document ownership") return "failed at " + r.error().text();
    if (test::read_file(folder / "R/n.md") != "old\n") return "the original did not come back";
    return "";
  });
  EXPECT_EQ(failure, "");
}

// One document in each state recovery can meet.
TEST_F(DocumentWrites, RecoveryRollbackHandlesEveryDocumentState) {
  const std::string old_rev = revision_for_bytes("old\n"), new_rev = revision_for_bytes("new\n");
  // The single entry has index 0, which is why the files arranged below are called
  // 00000000.original and 00000000.published.
  const std::vector<JournalDocumentWrite> journal{{doc.string(), old_rev, new_rev}};
  struct Case {
    const char* name;
    // Returns nothing because ASSERT_TRUE, used inside the lambdas, needs a void function.
    std::function<void(const fs::path& o)> arrange;
    std::string expected;  // "" for success
  };
  // Rollback succeeds where the files leave no doubt: the document still holds the old bytes, or
  // the original holds them and the new bytes are in at most one place. It refuses when the new
  // bytes are both at the document path and in .published, when they have no original, or when the
  // document is lost or holds other bytes.
  const std::vector<Case> cases{
      {"published", [&](const fs::path& o) { ASSERT_TRUE(publish_prepared_document(write(), o, 0).ok()); }, ""},
      {"set aside", [&](const fs::path& o) { fs::rename(doc, o / "00000000.original"); }, ""},
      {"rolled back half-way",
       [&](const fs::path& o) {
         ASSERT_TRUE(publish_prepared_document(write(), o, 0).ok());
         // A stop between the two moves of an undo: the new bytes are already in .published, the
         // original has not returned, and the document path is empty.
         fs::rename(doc, o / "00000000.published");
       },
       ""},
      {"not yet published", [](const fs::path&) {}, ""},
      {"published and a stale published copy",
       [&](const fs::path& o) {
         ASSERT_TRUE(publish_prepared_document(write(), o, 0).ok());
         test::write_file(o / "00000000.published", "new\n");
       },
       "has no unambiguous rollback bytes"},
      {"new bytes without an original",
       [&](const fs::path&) { test::write_file(doc, "new\n"); }, "has no unambiguous rollback bytes"},
      {"missing everywhere", [&](const fs::path&) { fs::remove(doc); }, "The file changed outside Velmar"},
      {"edited by someone else", [&](const fs::path&) { test::write_file(doc, "other\n"); },
       "The file changed outside Velmar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row left before the folder is created again. In the first round
    // there is nothing to remove, which remove_all does not treat as an error.
    fs::remove_all(transaction / kDocumentOriginalsName);
    test::write_file(doc, "old\n");
    const auto o = originals();
    c.arrange(o);
    auto r = rollback_transaction_documents(root, transaction, journal);
    if (c.expected.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_EQ(test::read_file(doc), "old\n");
      // Recovery may itself be stopped and started again, so a second run over the finished result
      // must succeed as well.
      EXPECT_TRUE(rollback_transaction_documents(root, transaction, journal).ok()) << "not re-runnable";
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().text().find(c.expected), std::string::npos) << r.error().text();
    }
  }
}

TEST_F(DocumentWrites, CommittedDocumentsAreFoundWhereTheTransactionMovedThem) {
  const std::string old_rev = revision_for_bytes("old\n"), new_rev = revision_for_bytes("new\n");
  const auto o = originals();
  ASSERT_TRUE(publish_prepared_document(write(), o, 0).ok());
  // Plays the part of the transaction's folder move. The journal still names the document under "A
  // -- Project", so the check has to carry the path over to "B -- Project/notes.md" to find the
  // new bytes.
  fs::rename(root / "A -- Project", root / "B -- Project");
  DocumentWriteJournalView journal{"project", (root / "A -- Project").string(), (root / "B -- Project").string(), false,
                                   {{doc.string(), old_rev, new_rev}}};
  auto ok = verify_committed_transaction_documents(root, transaction, journal);
  EXPECT_TRUE(ok.ok()) << ok.error().text();

  // A .published file belongs to an undo, which contradicts a commit; it is refused although the
  // document itself is correct.
  test::write_file(o / "00000000.published", "new\n");
  auto r = verify_committed_transaction_documents(root, transaction, journal);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "a committed transaction contains an incomplete rollback");

  // Removed so that the next failure comes from the path and not from this leftover.
  fs::remove(o / "00000000.published");
  journal.kind = "adoption";  // adoption keeps documents in place, so the old path is missing
  EXPECT_EQ(verify_committed_transaction_documents(root, transaction, journal).error().code,
            NativeError::Code::NotFound);
}

}  // namespace
}  // namespace velmar::project_layout
