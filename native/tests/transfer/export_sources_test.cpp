// The export roots made from the page's folders and single Markdown files:
// the roots made for files outside every folder, their names, the refusals
// and the order the manifest lists them in.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.hpp"
#include "transfer/export_sources.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

// The helpers put real folders and files on disk because fs::canonical throws for a path that
// doesn't exist. Expected and actual paths both go through it, so a symbolic link in the temporary
// folder's own path can't make them differ.
class ExportSources : public ::testing::Test {
 protected:
  // Creating a folder that already exists is harmless, so a test can call this again just to name
  // an expected path, as with dir("T").
  fs::path dir(const fs::path& relative) {
    fs::create_directories(tmp_ / relative);
    return fs::canonical(tmp_ / relative);
  }
  // The stream is a temporary that closes at the end of its statement, so the note is written out
  // before its path is resolved.
  fs::path file(const fs::path& relative) {
    fs::create_directories((tmp_ / relative).parent_path());
    std::ofstream(tmp_ / relative) << "# note\n";
    return fs::canonical(tmp_ / relative);
  }
  // Creates the folder first, then uses one canonical path both as the root's path text and as its
  // directory, so the two can't disagree.
  DeclaredRoot declared(const std::string& id, const std::string& prefix, const fs::path& relative) {
    const fs::path path = dir(relative);
    return {TransferSourceRoot{id, path.string(), prefix}, path};
  }
  // An empty string means the roots were accepted. Otherwise only the message is compared, not the
  // rest of the error.
  static std::string refusal(const std::vector<DeclaredRoot>& roots, const std::vector<fs::path>& files) {
    auto result = normalize_export_roots(roots, files);
    return result ? "" : result.error().message;
  }

  test::TempDir tmp_;
};

// T/x.md, T/y.md and T/sub/z.md lie outside A and B. Their shallowest folder is T, which also
// covers T/sub, so one made root serves all three. T/A/in.md is already covered by "a" and adds
// nothing, which gives two declared roots plus one made root.
TEST_F(ExportSources, FilesOutsideEveryFolderShareOneMadeRootPerShallowestFolder) {
  const std::vector<DeclaredRoot> roots{declared("a", "A", "T/A"), declared("b", "B", "T/B")};
  auto made = normalize_export_roots(roots, {file("T/sub/z.md"), file("T/x.md"), file("T/y.md"), file("T/A/in.md")});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->size(), 3u);
  // T sorts ahead of T/A and T/B, so the made root comes first although it was not declared. With
  // two declared roots its number is 3.
  const ExportRoot& standalone = (*made)[0];
  EXPECT_EQ(standalone.id, "standalone-3");
  EXPECT_EQ(standalone.archive_prefix, "Standalone-3");
  EXPECT_EQ(standalone.directory, dir("T"));
  EXPECT_FALSE(standalone.scan);
  EXPECT_TRUE((*made)[1].scan);
  // The declared folder inside the made root still owns its own files.
  EXPECT_EQ(root_for_path(*made, tmp_ / "T/A/in.md")->id, "a");
  // T/sub has no root of its own, so the lookup climbs to the made root at T.
  EXPECT_EQ(root_for_path(*made, tmp_ / "T/sub/z.md")->id, "standalone-3");
}

// With one declared root the made root would be number 2, but that id is taken, and "Standalone-2"
// differs from the declared prefix only in letter case. An "x" is added to both names, so id and
// prefix stay in step.
TEST_F(ExportSources, AMadeRootStepsAroundTakenIdsAndPrefixes) {
  auto made = normalize_export_roots({declared("standalone-2", "standalone-2", "T/N")}, {file("o.md")});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->size(), 2u);
  // Picks whichever root is not the declared one, so this test doesn't depend on the listing
  // order.
  const auto& standalone = (*made)[0].id == "standalone-2" ? (*made)[1] : (*made)[0];
  EXPECT_EQ(standalone.id, "standalone-2x");
  EXPECT_EQ(standalone.archive_prefix, "Standalone-2x");
}

// The roots go in as c, b, a, so the expected order can only come from sorting. "T/Notes" is a
// prefix of the other two, and the space in "T/Notes 2" is a lower byte than the "b" in
// "T/Notesbook". With no single files, no root is made.
TEST_F(ExportSources, RootsAreListedBySourcePathByteForByte) {
  auto made = normalize_export_roots(
      {declared("c", "C", "T/Notesbook"), declared("b", "B", "T/Notes 2"), declared("a", "A", "T/Notes")}, {});
  ASSERT_TRUE(made) << made.error().message;
  std::vector<std::string> ids;
  for (const ExportRoot& root : *made) ids.push_back(root.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ExportSources, RefusesOverlapsCollisionsBundlesAndNonMarkdown) {
  const std::string overlap = "Transfer source roots must not overlap";
  const std::string duplicate = "Transfer source roots have duplicate ids or archive prefixes";
  const std::string not_markdown = "Standalone transfer sources must be Markdown files";
  struct Case {
    const char* name;
    std::vector<DeclaredRoot> roots;
    std::vector<fs::path> files;
    std::string expected;
  };
  // Each row is meant to break one rule. The prefix and id rows use separate folders so that
  // overlap can't be the cause, while the row with one folder uses different ids and prefixes. The
  // overlap is tried in both orders because listing order must not matter. F/folder.md is a
  // directory, which shows that the extension alone is not enough.
  const Case cases[] = {
      {"inner listed first", {declared("i", "I", "R/inner"), declared("o", "O", "R")}, {}, overlap},
      {"outer listed first", {declared("o", "O", "R"), declared("i", "I", "R/inner")}, {}, overlap},
      {"one folder under two ids", {declared("x", "X", "S"), declared("y", "Y", "S")}, {}, overlap},
      {"prefixes differ in case", {declared("n1", "Notes", "P1"), declared("n2", "notes", "P2")}, {}, duplicate},
      {"one id twice", {declared("d", "D1", "Q1"), declared("d", "D2", "Q2")}, {}, duplicate},
      {"inside a bundle", {declared("e", "E", "Editor.app/Notes")}, {}, "A transfer source root cannot be inside an application bundle"},
      {"a folder as a file", {}, {dir("F/folder.md")}, not_markdown},
      {"a text file", {}, {file("F/plain.txt")}, not_markdown},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.roots, c.files), c.expected) << c.name;
}

// Placeholders are pure records: the roots and documents are written out.
class ExportPlaceholders : public ::testing::Test {
 protected:
  // r2 lies inside r1, so a path under Notes matches both roots and shows which one is chosen.
  const std::vector<ExportRoot> roots_{{"r1", "/home/a", "Home", "/home/a", true},
                                       {"r2", "/home/a/Notes", "Notes", "/home/a/Notes", true}};
  // The hash is 64 made-up characters, and the precondition test compares against the same value.
  const std::vector<TransferDocument> documents_{
      {"/home/a/Notes/Plan.md", "r2", "Plan.md", "documents/" + std::string(64, 'a') + ".md", 5, std::string(64, 'a')}};
  // Sets just three fields. The rest keep their defaults, so a test changes only the field it is
  // about.
  static TransferGhost ghost(const std::string& id, const std::string& original) {
    TransferGhost g;
    g.id = id;
    g.original_path = original;
    g.title = "Brief";
    return g;
  }
  std::string refusal(std::vector<TransferGhost> ghosts) const {
    auto result = normalize_resource_ghosts(roots_, documents_, std::move(ghosts));
    return result ? "" : result.error().message;
  }
};

TEST_F(ExportPlaceholders, TakeTheDeepestRootAndTheDocumentsOwnLocators) {
  // Both roots contain this path. Against r2 it becomes "sub/Brief.pdf", while r1 would have given
  // "Notes/sub/Brief.pdf".
  TransferGhost inside = ghost("g1", "/home/a/Notes/sub/Brief.pdf");
  inside.document_source_path = "/home/a/Notes/Plan.md";
  // No root contains /srv, so the root id and relative path supplied here must come back cleared
  // rather than be kept.
  TransferGhost outside = ghost("g2", "/srv/Brief.pdf");
  outside.root_id = "r1";
  outside.relative_path = "Brief.pdf";
  auto result = normalize_resource_ghosts(roots_, documents_, {inside, outside});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ((*result)[0].root_id, "r2");
  EXPECT_EQ((*result)[0].relative_path, "sub/Brief.pdf");
  EXPECT_EQ((*result)[0].document_archive_path, documents_[0].archive_path);
  EXPECT_FALSE((*result)[1].root_id.has_value());
  EXPECT_FALSE((*result)[1].relative_path.has_value());
}

TEST_F(ExportPlaceholders, RefuseWhatCannotBeLocated) {
  // Works on its own copy of the placeholder and returns it, so each row can state its single
  // change inline.
  auto with = [](TransferGhost g, auto change) {
    change(g);
    return g;
  };
  struct Case {
    const char* name;
    std::vector<TransferGhost> ghosts;
    std::string expected;
  };
  // Paths are matched exactly: /home/a/notes/plan.md doesn't find /home/a/Notes/Plan.md. The last
  // row names r2's own folder, and it is refused rather than placed under r1 as "Notes".
  const Case cases[] = {
      {"unsupported reason", {with(ghost("g", "/x"), [](auto& g) { g.reason = "missing"; })},
       "Transfer placeholder has an unsupported reason"},
      {"one id twice", {ghost("g", "/x"), ghost("g", "/y")}, "Transfer placeholder identifiers must be unique"},
      {"unknown archive entry", {with(ghost("g", "/x"), [](auto& g) { g.document_archive_path = "documents/x.md"; })},
       "Transfer placeholder references an unknown Markdown document"},
      {"relative document", {with(ghost("g", "/x"), [](auto& g) { g.document_source_path = "Notes/Plan.md"; })},
       "Transfer placeholder document path must be absolute"},
      {"document in other letter case", {with(ghost("g", "/x"), [](auto& g) { g.document_source_path = "/home/a/notes/plan.md"; })},
       "Transfer placeholder references an unknown source document"},
      {"a root itself", {ghost("g", "/home/a/Notes")}, "Transfer document cannot be its own source root"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.ghosts), c.expected) << c.name;
}

TEST_F(ExportPlaceholders, PreconditionsMatchEveryDocumentExactlyOnce) {
  const std::string sha(64, 'a');
  // The index is moved into the second step, so every call builds a fresh one. An error while
  // indexing returns early, before the documents are compared.
  auto validate = [&](const std::vector<ResolvedPrecondition>& preconditions) -> Result<Ok, NativeError> {
    VELMAR_TRY(PreconditionIndex index, index_preconditions(preconditions));
    return validate_document_preconditions(documents_, preconditions, std::move(index));
  };
  auto check = [&](std::vector<ResolvedPrecondition> preconditions) -> std::string {
    auto result = validate(preconditions);
    return result ? "" : result.error().message;
  };
  EXPECT_EQ(check({{"/home/a/Notes/Plan.md", sha}}), "");
  // The length is right and only the letter case is wrong, so hashes must be in lowercase.
  EXPECT_EQ(check({{"/home/a/Notes/Plan.md", std::string(64, 'A')}}), "Transfer Markdown precondition has an invalid SHA-256");
  EXPECT_EQ(check({{"/home/a/Notes/Plan.md", sha}, {"/home/a/Notes/Plan.md", sha}}),
            "Transfer Markdown preconditions contain duplicate source paths");
  // Calls validate directly because check keeps only the message. A document without a
  // precondition is reported under a general label, with no current revision.
  auto missing = validate({});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().path, "portable Markdown inventory");
  EXPECT_FALSE(missing.error().current_revision.has_value());
  // This hash is well formed but differs from the document's, so the error carries the document's
  // actual hash.
  auto changed = validate({{"/home/a/Notes/Plan.md", std::string(64, 'c')}});
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().current_revision, sha);
}

}  // namespace

}  // namespace velmar::transfer
