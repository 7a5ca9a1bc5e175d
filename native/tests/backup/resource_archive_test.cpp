// Resource-folder archives through their commands, on real folders: names,
// refusals, removal only of files an archive is proven to hold, deletion
// never through a linked Archive folder, and the inventory.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "backup/backup_world.hpp"
#include "backup/resource_archive.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

class ResourceArchives : public BackupWorld {
 protected:
  // The base goes first: make_document writes below `root`, which is set there. The one saved chat
  // means each test starts with a Conversations folder that archives and listings have to leave
  // alone.
  void SetUp() override {
    BackupWorld::SetUp();
    doc = make_document("notes", 1);
    folder = root / "notes";
  }
  catalogue::Answer create(std::vector<std::string> paths, const std::string& name = "Photos") {
    return call("resource_archive_create_v1", {{"documentPath", doc.string()}, {"paths", paths}, {"name", name}});
  }
  // Takes raw JSON, so a test can hand back the `files` of a creation receipt unchanged or send a
  // malformed list.
  catalogue::Answer remove(const Json& files) {
    return call("resource_archive_remove_sources_v1", {{"documentPath", doc.string()}, {"files", files}});
  }
  catalogue::Answer erase(std::vector<std::string> archives) {
    return call("resource_archive_delete_v1", {{"documentPath", doc.string()}, {"archivePaths", archives}});
  }
  // Success reads as "ok", so a test that expects a refusal shows a readable difference when the
  // command succeeds. An error without a message, such as an io_error, is shown whole.
  static std::string message(const catalogue::Answer& a) {
    return a.ok() ? "ok" : a.error().value("message", a.error().dump());
  }
  fs::path doc;
  fs::path folder;
};

TEST_F(ResourceArchives, CreatesAValidArchiveWithNumberedNames) {
  write_file(folder / "a.png", std::string(1000, 'p'));
  fs::create_directories(folder / "photos" / "2024");
  write_file(folder / "photos" / "2024" / "b.md", "# b\n");
  // The three sources mix a relative path, an absolute one and a repeat of the first. In the
  // archive name the colon, slash and dot become spaces and runs of spaces shrink to one: "Q3:
  // raw/final.copy" gives "Q3 raw final copy".
  auto first = create({"a.png", (folder / "photos/2024/b.md").string(), "a.png"}, "Q3: raw/final.copy");
  ASSERT_TRUE(first.ok()) << first.error().dump();
  const fs::path zip = folder / "Archive" / "Q3 raw final copy.zip";
  EXPECT_EQ((*first)["archivePath"], zip.string());
  EXPECT_EQ((*first)["archiveBytes"], fs::file_size(zip));
  ASSERT_EQ((*first)["files"].size(), 2u);  // the duplicate gives one entry
  EXPECT_EQ((*first)["files"][1]["entry"], "photos/2024/b.md");
  EXPECT_TRUE(unzip_test_passes(zip));
  EXPECT_EQ(archive_names(zip), (std::vector<std::string>{"a.png", "photos/2024/b.md"}));
  // The PNG is stored and the Markdown file deflated, so one archive has to show both methods.
  const std::string verbose = shell_output("zipinfo -v " + quoted(zip));
  EXPECT_NE(verbose.find("none (stored)"), std::string::npos);
  EXPECT_NE(verbose.find("deflated"), std::string::npos);

  // Creation never overwrites here: the plain name is taken first, then " (1)" and " (2)" are
  // added to it.
  for (const char* expected : {"Photos.zip", "Photos (1).zip", "Photos (2).zip"}) {
    auto next = create({"a.png"});
    ASSERT_TRUE(next.ok()) << next.error().dump();
    EXPECT_EQ((*next)["archivePath"], (folder / "Archive" / expected).string());
  }
  EXPECT_TRUE(temporaries(folder / "Archive").empty());
}

// Each entry's settings as a peer reads them: stored or deflated by the
// extension in any letter case, the fixed date, the Unix mode and the
// large-file version, whatever the source's own time and permissions.
TEST_F(ResourceArchives, EntriesCarryTheFixedSettings) {
  // Only the last extension counts: "x.tar.gz" is judged as gz. No extension, or an empty one as
  // in "data.", means deflated. The contents are equally compressible, so the name alone makes the
  // difference.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"photo.JPG", "none (stored)"},      {"scan.Pdf", "none (stored)"}, {"notes.md", "deflated"},
      {"README", "deflated"},              {"x.tar.gz", "none (stored)"}, {"data.", "deflated"},
  };
  std::vector<std::string> paths;
  for (const auto& [name, method] : cases) {
    write_file(folder / name, std::string(3000, 'z'));
    // Read-only for the owner, so the expected -rw-r--r-- below cannot have been copied from the
    // source.
    fs::permissions(folder / name, fs::perms::owner_read);
    paths.push_back(name);
  }
  auto made = create(paths);
  ASSERT_TRUE(made.ok()) << made.error().dump();
  const fs::path zip = (*made)["archivePath"].get<std::string>();
  EXPECT_TRUE(unzip_test_passes(zip));
  const std::string verbose = shell_output("zipinfo -v " + quoted(zip));
  for (const auto& [name, method] : cases) {
    SCOPED_TRACE(name);
    // This entry's block of the verbose listing.
    const std::size_t at = verbose.find("\n  " + name + "\n");
    ASSERT_NE(at, std::string::npos) << verbose;
    // The block ends where the next entry's heading starts. The last entry has no such heading,
    // and its block runs to the end of the listing.
    const std::size_t end = verbose.find("\n\nCentral directory entry", at);
    const std::string block = verbose.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_NE(block.find("compression method:                             " + method), std::string::npos) << block;
    EXPECT_NE(block.find("file system or operating system of origin:      Unix"), std::string::npos) << block;
    // Version 4.5 is the one that ZIP readers need for the Zip64 large-file format; it is set even
    // for these 3000-byte files.
    EXPECT_NE(block.find("minimum software version required to extract:   4.5"), std::string::npos) << block;
    // The first date that the DOS format can express.
    EXPECT_NE(block.find("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), std::string::npos)
        << block;
    EXPECT_NE(block.find("Unix file attributes (100644 octal):            -rw-r--r--"), std::string::npos) << block;
  }
}

TEST_F(ResourceArchives, NamesAreSanitised) {
  // A name with nothing usable left becomes "Archive". Whitespace runs, tabs included, shrink to
  // one space and the ends are trimmed, while accented letters, brackets, commas, underscores and
  // hyphens stay. The limit is 80: in the last case the cut after 80 leaves 79 letters and a
  // space, and the space is trimmed too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Q3: raw/final.copy", "Q3 raw final copy"},
      {"...", "Archive"},
      {"", "Archive"},
      {"  caf\xC3\xA9  \t(1),x_y-z ", "caf\xC3\xA9 (1),x_y-z"},
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(79, 'a') + " b", std::string(79, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(backup::sanitize_name(in), out) << in;
}

// "Photos.zip" and the numbers 1 to 999 are taken, 1000 names in all, so creation gives up with an
// error. The files hold no real archive; that the names exist is enough.
TEST_F(ResourceArchives, NumberingStopsAt999) {
  write_file(folder / "a.png", "p");
  fs::create_directories(folder / "Archive");
  write_file(folder / "Archive" / "Photos.zip", "x");
  for (int i = 1; i <= 999; ++i) write_file(folder / "Archive" / ("Photos (" + std::to_string(i) + ").zip"), "x");
  auto r = create({"a.png"});
  EXPECT_EQ(message(r), "Could not choose a free archive name");
  EXPECT_TRUE(temporaries(folder / "Archive").empty());
}

TEST_F(ResourceArchives, RefusesWhatIsNotAMember) {
  for (const char* dir : {"Archive", "Conversations", "sub/Archive", "sub/Conversations", "real"})
    fs::create_directories(folder / dir);
  for (const char* file : {"Archive/old.zip", "Conversations/x.md", ".hidden", "sub/.DS_Store", "sub/Archive/x.png",
                           "sub/Conversations/x.png"})
    write_file(folder / file, "x");
  write_file(world.outside() / "o.png", "o");
  write_file(root / "other.png", "o");
  fs::create_directories(world.outside() / "elsewhere");
  write_file(world.outside() / "elsewhere" / "e.png", "e");
  // "linked/e.png" reads like a path inside the folder but resolves outside it, so a check of the
  // text alone would let it through. "link.png" below is the same case for a single file and is
  // refused as no regular file.
  fs::create_directory_symlink(world.outside() / "elsewhere", folder / "linked");
  fs::create_symlink(world.outside() / "o.png", folder / "link.png");
  // Shared ending of the refusals for hidden files, saved conversations and existing archives,
  // each of which is prefixed with the path as it was given.
  const std::string hidden = " can't be archived: hidden files, saved conversations and existing archives stay in place";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Archive/old.zip", "Archive/old.zip" + hidden},
      {"Conversations/x.md", "Conversations/x.md" + hidden},
      {".hidden", ".hidden" + hidden},
      {"sub/.DS_Store", "sub/.DS_Store" + hidden},
      {"../other.png", "Archive paths cannot contain . or .."},
      {(world.outside() / "o.png").string(), "Only files inside this document's Resources folder can be archived"},
      {"link.png", "link.png is not a regular file"},
      {"linked/e.png", "Archive source resolves outside the Resources folder"},
      {"real", "real is not a regular file"},
      {"", "Archive paths cannot be empty"},
      {folder.string(), "Choose a file, not the Resources folder"},
  };
  // One path per call, so each refusal is shown to come from that path and not from a neighbour.
  for (const auto& [path, expected] : cases) EXPECT_EQ(message(create({path})), expected) << path;
  EXPECT_EQ(message(create({})), "Choose at least one file to archive");
  // Archive and Conversations are reserved only directly below the Resources folder; deeper
  // folders with these names hold ordinary files.
  EXPECT_TRUE(create({"sub/Archive/x.png", "sub/Conversations/x.png"}).ok());
}

// The limit counts the paths as sent, before repeats are merged: 501 mentions of one file are
// refused, while 500 pass.
TEST_F(ResourceArchives, MoreThan500SourcesAreRefusedEvenWhenTheSame) {
  write_file(folder / "a.png", "p");
  auto r = create(std::vector<std::string>(501, "a.png"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()["code"], "limit_reached");
  EXPECT_TRUE(create(std::vector<std::string>(500, "a.png")).ok());
}

TEST_F(ResourceArchives, SourceChangedWhileCopiedPublishesNothing) {
  write_file(folder / "a.txt", "first");
  bool grown = false;
  set_fs_step_hook([&](std::string_view step) {
    // The file grows once, during the first read step, after the command has begun. Returning 0
    // lets the step go on, so the refusal has to come from noticing the change.
    if (step == "Read archive source" && !grown) {
      std::ofstream(folder / "a.txt", std::ios::app) << " and more";
      grown = true;
    }
    return 0;
  });
  auto r = create({"a.txt"});
  // The hook holds references to this test's locals, so it is removed as soon as the command has
  // answered.
  set_fs_step_hook({});
  EXPECT_EQ(message(r), (folder / "a.txt").string() + ": changed while it was being archived; nothing was archived");
  // The Archive folder made for the attempt stays, but neither an archive nor a temporary is left
  // in it.
  ASSERT_TRUE(fs::is_directory(folder / "Archive"));
  EXPECT_TRUE(fs::is_empty(folder / "Archive"));
}

// A source swapped for something else between its checks and its opening
// is refused by what the opened descriptor is, and nothing is published.
TEST_F(ResourceArchives, SourceSwappedBeforeItIsOpenedPublishesNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> swap;
    std::string code;
    std::string detail;  // the message, or the operation of an io_error
  };
  // The link points to a.txt, a regular file, and is still refused: what counts is that the path
  // itself has become a link. The pipe shows that the opening neither waits for a writer nor takes
  // it for a file.
  const std::vector<Case> cases = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, "not_found", ""},
      {"a pipe", [](const fs::path& p) { fs::remove(p); ::mkfifo(p.c_str(), 0600); }, "invalid_argument",
       "Path is not a regular file"},
      {"a link", [&](const fs::path& p) { fs::remove(p); fs::create_symlink(folder / "a.txt", p); }, "io_error",
       "Open file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "a.txt", "first");
    // Needed for the next round: b.txt may now be a pipe, where a write would wait for a reader,
    // or a link, where the write would land in a.txt.
    fs::remove(folder / "b.txt");
    write_file(folder / "b.txt", "second");
    bool swapped = false;
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Read archive source" && !swapped) {
        swapped = true;
        // b.txt is the second source, and it is swapped at the first read step, when the command
        // has already begun reading.
        c.swap(folder / "b.txt");
      }
      return 0;
    });
    auto r = create({"a.txt", "b.txt"});
    set_fs_step_hook({});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error()["code"], c.code) << r.error().dump();
    // An io_error is told apart by its operation, an invalid_argument by its message; for
    // not_found the code is enough.
    if (c.code == "io_error") {
      EXPECT_EQ(r.error()["operation"], c.detail);
    } else if (c.code == "invalid_argument") {
      EXPECT_EQ(message(r), c.detail);
    }
    // The good a.txt does not yield a partial archive either.
    EXPECT_TRUE(fs::is_empty(folder / "Archive"));
  }
}

// Sources may later be removed on the strength of an archive, so a damaged
// one is never published.
TEST_F(ResourceArchives, DamagedArchiveIsNeverPublished) {
  write_file(folder / "a.txt", std::string(5000, 'x'));
  set_fs_step_hook([&](std::string_view step) {
    // By this step the archive is written but still bears its temporary name, so the damage lands
    // before the validation that has to find it.
    if (step != "Sync archive") return 0;
    for (const auto& name : temporaries(folder / "Archive")) {
      std::fstream f(folder / "Archive" / name, std::ios::in | std::ios::out | std::ios::binary);
      // A local header has 30 fixed bytes, then the 5 of "a.txt" and a 20-byte Zip64 extra field,
      // so the data begins at offset 55 and offset 58 is hit. The file is opened for reading and
      // writing, which overwrites one byte and keeps the length.
      f.seekp(30 + 5 + 20 + 3);  // inside the compressed data
      f.put('\x5a');
    }
    return 0;
  });
  auto r = create({"a.txt"});
  set_fs_step_hook({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()["operation"], "Validate archive");
  EXPECT_TRUE(fs::is_empty(folder / "Archive"));
}

TEST_F(ResourceArchives, CrashedTaskIsNamedAndLeavesNoTemporary) {
  write_file(folder / "a.txt", "a");
  set_fs_step_hook([](std::string_view step) -> int {
    // Stands for an unexpected exception inside the task: it must come back as an ordinary error
    // that carries its text, and the temporary must still be cleaned up.
    if (step == "Read archive source") throw std::runtime_error("boom");
    return 0;
  });
  auto r = create({"a.txt"});
  set_fs_step_hook({});
  EXPECT_EQ(r.ok() ? Json("ok") : r.error(), Json({{"code", "invalid_argument"}, {"message", "Archive task failed: boom"}}));
  EXPECT_TRUE(fs::is_empty(folder / "Archive"));
}

// The file in the way is reported, not replaced or moved aside.
TEST_F(ResourceArchives, ArchiveEntryThatIsAFileRefusesCreation) {
  write_file(folder / "a.png", "p");
  write_file(folder / "Archive", "not a folder");
  EXPECT_EQ(message(create({"a.png"})), "The Resources folder's Archive entry is not a folder");
}

TEST_F(ResourceArchives, RemovesOnlyUnchangedFilesThatAnArchiveHolds) {
  for (const char* f : {"a.png", "b.txt", "c.txt", "d.txt", "e.txt"}) write_file(folder / f, std::string("data of ") + f);
  auto made = create({"a.png", "b.txt", "c.txt", "d.txt", "e.txt"});
  ASSERT_TRUE(made.ok()) << made.error().dump();
  // The receipt as returned, with what the command recorded for each source at archiving time; the
  // changes below make parts of it stale.
  Json files = (*made)["files"];
  {
    // The inner block closes the stream, so the edit is in the file before the removal looks at
    // it.
    std::ofstream(folder / "b.txt", std::ios::app) << "edited";  // changed since archiving
  }
  fs::remove(folder / "c.txt");  // gone
  fs::remove(folder / "d.txt");
  fs::create_directory(folder / "d.txt");  // now a folder
  auto removed = remove(files);
  ASSERT_TRUE(removed.ok()) << removed.error().dump();
  // Stale entries do not fail the command. Each file is judged by itself and lands in one of the
  // two lists, in the order of the request: a and e removed, b, c and d kept.
  EXPECT_EQ((*removed)["removed"], Json({(folder / "a.png").string(), (folder / "e.txt").string()}));
  EXPECT_EQ((*removed)["kept"],
            Json({(folder / "b.txt").string(), (folder / "c.txt").string(), (folder / "d.txt").string()}));
  EXPECT_FALSE(fs::exists(folder / "a.png"));
  EXPECT_TRUE(fs::exists(folder / "b.txt"));

  // An entry with only a path cannot be decoded, so the call is refused as a whole, and the error
  // names the type that was expected.
  auto bad = remove(Json::array({{{"path", "x"}}}));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().dump().find("struct ArchivedFile"), std::string::npos);
}

// A backslash is an ordinary character of a Linux file name: the receipt
// names each file as it lies on disk, so it can be removed by that name.
TEST_F(ResourceArchives, ABackslashInANameSurvivesTheReceipt) {
  // The literal holds one backslash, which must appear neither as a separator in the entry name
  // nor changed to a slash in the path.
  const fs::path odd = folder / "scan 1\\2.png";
  write_file(odd, "scan");
  auto made = create({odd.string()});
  ASSERT_TRUE(made.ok()) << made.error().dump();
  EXPECT_EQ((*made)["files"][0]["path"], odd.string());
  EXPECT_EQ((*made)["files"][0]["entry"], "scan 1\\2.png");
  auto removed = remove((*made)["files"]);
  ASSERT_TRUE(removed.ok()) << removed.error().dump();
  EXPECT_EQ((*removed)["removed"], Json({odd.string()}));
  EXPECT_FALSE(fs::exists(odd));
}

// The token alone never deletes: without an archive that holds the file's
// content, the source stays.
TEST_F(ResourceArchives, SourcesStayWhenTheArchiveIsGoneOrDamaged) {
  write_file(folder / "a.txt", std::string(4000, 'a'));
  write_file(folder / "b.txt", std::string(4000, 'b'));
  auto made = create({"a.txt", "b.txt"});
  ASSERT_TRUE(made.ok()) << made.error().dump();
  const fs::path zip = (*made)["archivePath"].get<std::string>();
  // A different archive under the same name, holding b.txt with other content.
  fs::remove(zip);
  // Builds an entry called b.txt with other content: the real b.txt steps aside, the 'c' file
  // takes its name while the archive is made, then both go back. Renaming keeps the size and
  // modification time of the real file, so only the archive's content can tell that it is not held
  // there.
  write_file(folder / "b2.txt", std::string(4000, 'c'));
  fs::rename(folder / "b.txt", folder / "b.keep");
  fs::rename(folder / "b2.txt", folder / "b.txt");
  // The first archive is gone, so its name is free again and this one takes the path that the
  // receipt points to.
  auto other = create({"b.txt"}, "Photos");
  ASSERT_TRUE(other.ok());
  fs::rename(folder / "b.txt", folder / "b2.txt");
  fs::rename(folder / "b.keep", folder / "b.txt");
  auto removed = remove((*made)["files"]);
  ASSERT_TRUE(removed.ok()) << removed.error().dump();
  // a.txt has no entry in the new archive. b.txt has one with the same name and the same 4000
  // bytes of length, but other content, so a comparison of names and sizes would wrongly remove
  // it.
  EXPECT_TRUE((*removed)["removed"].empty());
  EXPECT_TRUE(fs::exists(folder / "a.txt"));
  EXPECT_TRUE(fs::exists(folder / "b.txt"));
}

TEST_F(ResourceArchives, DeletesArchivesAndTheEmptiedFolder) {
  write_file(folder / "a.png", "p");
  // The two calls give "Photos.zip" and "Photos (1).zip", so deleting one leaves the Archive
  // folder occupied.
  const std::string one = (*create({"a.png"}))["archivePath"];
  const std::string two = (*create({"a.png"}))["archivePath"];
  // One invalid path: nothing is deleted.
  EXPECT_EQ(message(erase({one, (folder / "a.png").string()})),
            "Only ZIP files in a Resources folder's Archive folder can be deleted");
  EXPECT_TRUE(fs::exists(one));
  // The same archive twice: deleted once, then the second fails.
  auto twice = erase({one, one});
  // Both mentions pass the checks while the file exists; the error comes from the second deletion.
  // What was deleted up to then is not brought back.
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error()["operation"], "Delete archive");
  EXPECT_FALSE(fs::exists(one));
  auto last = erase({two});
  ASSERT_TRUE(last.ok()) << last.error().dump();
  EXPECT_EQ(*last, Json({two}));
  // With the last archive gone the folder itself is removed, which did not happen while the second
  // archive was still there.
  EXPECT_FALSE(fs::exists(folder / "Archive"));
}

// Each path passes all its checks before the next is looked at, so the
// first faulty path decides the error; nothing is deleted either way.
TEST_F(ResourceArchives, DeletionChecksEachPathInTurn) {
  write_file(folder / "a.png", "p");
  const std::string kept = (*create({"a.png"}))["archivePath"];
  const std::string missing = (folder / "Archive" / "gone.zip").string();
  // Passes as a name that ends in .zip inside Archive, so only the look at its type can refuse it.
  fs::create_directory(folder / "Archive" / "dir.zip");
  const std::string dir = (folder / "Archive" / "dir.zip").string();
  const std::string outside = (folder / "a.png").string();
  // Each list starts with a valid archive and then holds two faulty paths of different kinds.
  // Checking one rule across the whole list first would report the wrong one in some of the cases.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{kept, missing, outside}, "io_error"},
      {{kept, dir, missing}, "The archive is not a regular file"},
      {{kept, outside, missing}, "Only ZIP files in a Resources folder's Archive folder can be deleted"},
  };
  for (const auto& [paths, expected] : cases) {
    SCOPED_TRACE(expected);
    auto r = erase(paths);
    ASSERT_FALSE(r.ok());
    if (expected == "io_error") {
      EXPECT_EQ(r.error()["operation"], "Inspect archive") << r.error().dump();
      EXPECT_EQ(r.error()["path"], missing);
    } else {
      EXPECT_EQ(message(r), expected);
    }
    EXPECT_TRUE(fs::exists(kept));
  }
}

// An Archive folder emptied by other means goes with the next deletion,
// even one that names no archive.
TEST_F(ResourceArchives, DeletingNothingRemovesAnEmptyArchiveFolder) {
  fs::create_directories(folder / "Archive");
  auto r = erase({});
  ASSERT_TRUE(r.ok()) << r.error().dump();
  EXPECT_EQ(*r, Json::array());
  EXPECT_FALSE(fs::exists(folder / "Archive"));
  // The folder was removed by the call above, so this one finds none and still succeeds.
  EXPECT_TRUE(erase({}).ok());  // and no Archive folder at all is fine
}

// The path looks right and its target is a regular ZIP file, so only the check of the Archive
// entry itself keeps the file outside from being deleted.
TEST_F(ResourceArchives, NeverDeletesThroughALinkedArchiveFolder) {
  fs::create_directories(world.outside() / "precious");
  write_file(world.outside() / "precious" / "keep.zip", "k");
  fs::create_directory_symlink(world.outside() / "precious", folder / "Archive");
  auto r = erase({(folder / "Archive" / "keep.zip").string()});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(message(r), "The Resources folder's Archive entry is not a folder");
  EXPECT_TRUE(fs::exists(world.outside() / "precious" / "keep.zip"));
}

TEST_F(ResourceArchives, InventoryListsArchivesNewestFirstAndLooseFiles) {
  // Of the six entries two count as archives, b.zip and A.ZIP, as the extension matches in any
  // letter case. The folder d.zip, the hidden .x.zip, notes.txt and the link l.zip are left out.
  fs::create_directories(folder / "Archive" / "d.zip");
  write_file(folder / "Archive" / "b.zip", "bb");
  write_file(folder / "Archive" / "A.ZIP", "aaa");
  write_file(folder / "Archive" / ".x.zip", "x");
  write_file(folder / "Archive" / "notes.txt", "n");
  fs::create_symlink(folder / "Archive" / "b.zip", folder / "Archive" / "l.zip");
  // Sets b.zip back by a day, so the expected order follows from the times.
  const auto older = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(folder / "Archive" / "b.zip", older);
  fs::create_directories(folder / "a" / "b");
  for (const char* f : {"b.png", "a/z.png", "a/b/c.png", ".DS_Store"}) write_file(folder / f, "x");
  const std::string plain = make_document("plain", 0).string();
  fs::remove_all(root / "plain");  // no Resources folder
  auto answer = call("resource_archive_inventory_v1", {{"documentPaths", {plain, (world.outside() / "x.md").string(),
                                                                          doc.string()}},
                                                       {"includeFiles", true}});
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  // A document without a Resources folder and one outside the grant are left out of the answer
  // without an error, so callers must match entries by documentPath and not by position.
  ASSERT_EQ(answer->size(), 1u);
  const Json& inv = (*answer)[0];
  EXPECT_EQ(inv["documentPath"], doc.string());
  ASSERT_EQ(inv["archives"].size(), 2u);
  EXPECT_EQ(inv["archives"][0]["name"], "A.ZIP");
  EXPECT_EQ(inv["archives"][1]["name"], "b.zip");
  // 3 bytes of A.ZIP and 2 of b.zip; the entries that do not count add nothing.
  EXPECT_EQ(inv["archiveBytes"], 5);
  std::vector<std::string> relative;
  // Loose files come from all levels, sorted by relative path. The hidden file, the saved chat and
  // the contents of Archive are missing from the list.
  for (const auto& f : inv["files"]) relative.push_back(f["relativePath"]);
  EXPECT_EQ(relative, (std::vector<std::string>{"a/b/c.png", "a/z.png", "b.png"}));
  EXPECT_EQ(inv["filesTruncated"], false);

  auto without = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", false}});
  EXPECT_TRUE((*without)[0]["files"].empty());
  // One document named 5001 times: the limit applies to the length of the list, not to the number
  // of different documents.
  auto too_many =
      call("resource_archive_inventory_v1",
           {{"documentPaths", std::vector<std::string>(5001, doc.string())}, {"includeFiles", false}});
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error()["limit"], "archive sizes are limited to 5000 documents");
}

// The inventory's paths are handed back to the other commands, so a
// backslash in a Linux name must reach the interface as it is on disk.
TEST_F(ResourceArchives, InventoryPathsWithABackslashLeadBackToTheFiles) {
  // Both the document and its folder carry the backslash, so a conversion of any part of the path
  // would break the comparisons below.
  const fs::path odd_doc = make_document("trip\\2026", 0);
  const fs::path odd = root / "trip\\2026";
  fs::create_directories(odd / "Archive");
  write_file(odd / "Archive" / "old.zip", "zz");
  write_file(odd / "map.png", "m");
  auto answer =
      call("resource_archive_inventory_v1", {{"documentPaths", {odd_doc.string()}}, {"includeFiles", true}});
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  ASSERT_EQ(answer->size(), 1u);
  const Json& inv = (*answer)[0];
  EXPECT_EQ(inv["documentPath"], odd_doc.string());
  EXPECT_EQ(inv["folder"], odd.string());
  ASSERT_EQ(inv["files"].size(), 1u);
  EXPECT_EQ(inv["files"][0]["path"], (odd / "map.png").string());
  ASSERT_EQ(inv["archives"].size(), 1u);
  // The listed path goes back into the delete command untouched, as a caller would send it.
  const std::string listed = inv["archives"][0]["path"];
  EXPECT_EQ(listed, (odd / "Archive" / "old.zip").string());
  auto erased = call("resource_archive_delete_v1",
                     {{"documentPath", odd_doc.string()}, {"archivePaths", std::vector<std::string>{listed}}});
  ASSERT_TRUE(erased.ok()) << erased.error().dump();
  EXPECT_FALSE(fs::exists(odd / "Archive" / "old.zip"));
}

TEST_F(ResourceArchives, InventoryWithoutOrWithABrokenArchiveFolder) {
  // A missing Archive folder is a normal state: the document is listed with no archives and 0
  // bytes.
  auto none = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", false}});
  ASSERT_TRUE(none.ok());
  ASSERT_EQ(none->size(), 1u);
  EXPECT_TRUE((*none)[0]["archives"].empty());
  EXPECT_EQ((*none)[0]["archiveBytes"], 0);
  // A plain file in the place of the folder is different: the whole document drops out of the
  // answer, though the command still succeeds.
  write_file(folder / "Archive", "a plain file");
  auto left_out = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", true}});
  ASSERT_TRUE(left_out.ok());
  EXPECT_TRUE(left_out->empty());
}

// A time before 1970 counts as 0 and sorts after every dated archive.
TEST_F(ResourceArchives, InventoryDatesAnArchiveBefore1970AsZero) {
  fs::create_directories(folder / "Archive");
  write_file(folder / "Archive" / "old.zip", "o");
  write_file(folder / "Archive" / "new.zip", "n");
  // UTIME_OMIT leaves the access time alone; the modification time becomes 86400 seconds, one day,
  // before 1970.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "Archive" / "old.zip").c_str(), times, 0), 0);
  auto answer = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", false}});
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  const Json& archives = (*answer)[0]["archives"];
  ASSERT_EQ(archives.size(), 2u);
  EXPECT_EQ(archives[0]["name"], "new.zip");
  // The field is read as unsigned, so a negative time must have been turned into 0 and not wrapped
  // to a huge number, which would sort first.
  EXPECT_GT(archives[0]["modifiedMs"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(archives[1]["name"], "old.zip");
  EXPECT_EQ(archives[1]["modifiedMs"], 0);
}

// Exactly 2000 files are a complete list, so the flag stays false. One more leaves the list at
// 2000 and sets the flag, which is how a caller can tell a full list from a cut one.
TEST_F(ResourceArchives, InventoryStopsListingAt2000Files) {
  fs::create_directories(folder / "many");
  for (int i = 0; i < 2000; ++i) write_file(folder / "many" / std::to_string(i), "");
  auto full = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", true}});
  EXPECT_EQ((*full)[0]["files"].size(), 2000u);
  EXPECT_EQ((*full)[0]["filesTruncated"], false);
  write_file(folder / "zz.png", "");
  auto over = call("resource_archive_inventory_v1", {{"documentPaths", {doc.string()}}, {"includeFiles", true}});
  EXPECT_EQ((*over)[0]["files"].size(), 2000u);
  EXPECT_EQ((*over)[0]["filesTruncated"], true);
}

}  // namespace
}  // namespace velmar::test
