// The transfer commands as the page calls them: argument records and the
// bridge's texts, grants and roles, the export's refusals when the disk
// disagrees with the page, standalone files, the snapshot read, the
// inventory walk and the three pickers.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "fs/fs_step.hpp"
#include "fs/kept_reads.hpp"
#include "fs/path_locks.hpp"
#include "fs/revision.hpp"
#include "fs/settled_change.hpp"
#include "support/byte_budget.hpp"
#include "support/unique_fd.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

// The state that goes with the exports unless a case needs a broken or fuller one; one test also
// saves it as the app state on disk. Its text is 29 bytes, and the export of nothing adds its
// length to the manifest's to check the byte total it is told.
const char* kState = R"({"schemaVersion":1,"data":{}})";

// Takes the status with lstat, so a link would give its own status and not its target's. A failed
// call is recorded against the test but does not stop it: the caller then gets the zeroed struct,
// which matches no real note.
struct stat status_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Brings the shapes an answer's error can take down to one string for the tables below. An answer
// that went through gives the empty string, a plain string error its own text, `limit_reached` its
// limit text, `invalid_argument` its message, and any other code the code itself, such as
// "not_found". A table row can thus expect success by leaving its text empty.
std::string failure_text(const catalogue::Answer& answer) {
  if (answer.ok()) return "";
  const Json& e = answer.error();
  if (e.is_string()) return e.get<std::string>();
  const std::string code = e["code"];
  if (code == "limit_reached") return e["limit"];
  if (code == "invalid_argument") return e["message"];
  return code;
}

class TransferCommands : public TransferWorld {};

TEST_F(TransferCommands, ArgumentRecordsDecodeAsTheBridgeDoes) {
  const fs::path doc = document("a.md", "# a\n");
  // Built once and copied for each case, so a key that one case erases is there again for the
  // next.
  Json base = export_payload("Args.velmar", kState, {doc});
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;  // empty: the export goes through
  };
  // The first five rows fail while the arguments are decoded, and their texts name the key at
  // fault. The last two show a record given as a bare array of its values in order: three values
  // are too few, while four (id, kind, path, title) are enough, so the fields after the title may
  // be left out of the array.
  const Case cases[] = {
      {"no placeholders key", [](Json& p) { p.erase("resourceGhosts"); },
       "invalid args `resourceGhosts` for command `export_transfer_archive_v1`: command export_transfer_archive_v1 "
       "missing required key resourceGhosts"},
      {"kind in capitals", [](Json& p) { p["resourceGhosts"] = Json::array({{{"id", "g"}, {"kind", "File"}, {"originalPath", "/x"}, {"title", "x"}}}); },
       "invalid args `resourceGhosts` for command `export_transfer_archive_v1`: unknown variant `File`, expected one of "
       "`file`, `app`, `folder`"},
      {"reason null", [](Json& p) { p["resourceGhosts"] = Json::array({{{"id", "g"}, {"kind", "file"}, {"originalPath", "/x"}, {"title", "x"}, {"reason", nullptr}}}); },
       "invalid args `resourceGhosts` for command `export_transfer_archive_v1`: invalid type: null, expected a string"},
      {"root without id", [](Json& p) { p["sourceRoots"][0].erase("id"); },
       "invalid args `sourceRoots` for command `export_transfer_archive_v1`: missing field `id`"},
      {"three-value placeholder", [](Json& p) { p["resourceGhosts"] = Json::array({Json::array({"g", "file", "/x"})}); },
       "invalid args `resourceGhosts` for command `export_transfer_archive_v1`: invalid length 3, expected struct "
       "TransferGhost with 12 elements"},
      {"four-value placeholder",
       [this](Json& p) { p["resourceGhosts"] = Json::array({Json::array({"g", "file", (library / "pic.png").string(), "x"})}); },
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    Json payload = base;
    // The counter gives each case a destination of its own, from Args0 to Args5. An archive that
    // one case writes therefore cannot make a later one answer `already_exists`.
    payload["destination"] = (archives / ("Args" + std::to_string(n++) + ".velmar")).string();
    c.change(payload);
    EXPECT_EQ(failure_text(call("export_transfer_archive_v1", payload)), c.expected) << c.name;
  }
}

// Each row makes its changes to an otherwise sound export of two notes. Rows with a single change
// pin the error it gives; rows with two pin which of the errors is answered first. Read together
// they give the order: grants on the documents, then the portable state and the roots, then what
// depends on the documents' contents.
TEST_F(TransferCommands, ExportRefusesWhenTheDiskDisagreesWithThePage) {
  const fs::path a = document("a.md", "# a\n");
  const fs::path b = document("b.md", "# b\n");
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string code;
    std::string detail;  // message, or the conflict's path
  };
  const Case cases[] = {
      {"zip extension", [&](Json& p) { p["destination"] = (archives / "archive.zip").string(); }, "invalid_argument",
       "Portable transfers must use the .velmar extension"},
      {"existing destination", [&](Json& p) { p["destination"] = archives.string() + "/Taken.velmar"; }, "already_exists",
       (archives / "Taken.velmar").string()},
      {"app state in capitals",
       [&](Json& p) {
         // The digest stays the same number but is written in capitals. The answer is a conflict
         // and not a format error, so the app state's revision is compared as text. Digits have no
         // capitals, so the case works through the letters in the digest.
         std::string r = p["expectedAppStateRevision"];
         for (char& c : r) c = static_cast<char>(std::toupper(c));
         p["expectedAppStateRevision"] = r;
       },
       "revision_conflict", app_state.string()},
      {"a document more than the page knows", [&](Json& p) { p["documentPreconditions"].erase(1); }, "revision_conflict",
       "portable Markdown inventory"},
      {"content changed since the page read it",
       [&](Json& p) { p["documentPreconditions"][0]["sha256"] = revision_for_bytes("# old\n"); }, "revision_conflict",
       a.string()},
      {"capital digest", [&](Json& p) { p["documentPreconditions"][0]["sha256"] = std::string(64, 'A'); },
       "invalid_argument", "Transfer Markdown precondition has an invalid SHA-256"},
      {"root only granted for backups",
       [&](Json& p) { p["sourceRoots"][0]["sourcePath"] = archives.string(); }, "access_denied", archives.string()},
      {"the first of several documents the grants refuse",
       [&](Json& p) {
         // Both documents are at fault here: the first exists but lies in a folder granted for
         // archives, the second does not exist. The answer must name the first, so a document gone
         // further down the list does not get ahead of one refused before it.
         p["documentPreconditions"][0]["sourcePath"] = (archives / "Taken.velmar").string();
         p["documentPreconditions"][1]["sourcePath"] = (library / "gone.md").string();
       },
       "access_denied", (archives / "Taken.velmar").string()},
      {"a refused document after one the export reads",
       [&](Json& p) { p["documentPreconditions"][1]["sourcePath"] = (archives / "Taken.velmar").string(); },
       "access_denied", (archives / "Taken.velmar").string()},
      {"a document gone since the page read it", [&](Json& p) { p["documentPreconditions"][1]["sourcePath"] = (library / "gone.md").string(); },
       "not_found", (library / "gone.md").string()},
      {"a portable state that is not JSON, before a changed document",
       [&](Json& p) {
         // With both faults in one payload the state's text is judged first: the answer is
         // `invalid_argument`, where the old digest alone gives `revision_conflict`.
         p["portableAppStateText"] = "{not json";
         p["documentPreconditions"][0]["sha256"] = revision_for_bytes("# old\n");
       },
       "invalid_argument", "Transfer app state is not valid JSON"},
      {"a portable state that is not JSON, before duplicate roots",
       [&](Json& p) {
         // The copied root repeats both the id and the archive prefix, which alone would be
         // refused as duplicates. The state that does not parse is answered before it.
         p["portableAppStateText"] = "{not json";
         p["sourceRoots"].push_back(p["sourceRoots"][0]);
       },
       "invalid_argument", "Transfer app state is not valid JSON"},
      // The digests' form and the paths given twice are checked once the
      // documents are read, so what stops the export earlier answers first.
      {"a portable state that is not JSON, before a capital digest",
       [&](Json& p) {
         // A digest of 64 capitals is refused for its form when it is the only fault. Here that
         // refusal must not be the answer, since the state is judged before the form of the
         // digests.
         p["portableAppStateText"] = "{not json";
         p["documentPreconditions"][0]["sha256"] = std::string(64, 'A');
       },
       "invalid_argument", "Transfer app state is not valid JSON"},
      {"duplicate roots, before a document named twice",
       [&](Json& p) {
         // The first root and the first document are both given twice. The answer speaks of the
         // roots, so the check on the roots comes before the one on repeated documents.
         p["sourceRoots"].push_back(p["sourceRoots"][0]);
         p["documentPreconditions"][1] = p["documentPreconditions"][0];
       },
       "invalid_argument", "Transfer source roots have duplicate ids or archive prefixes"},
      {"duplicate roots, before a changed document",
       [&](Json& p) {
         // The roots are compared among themselves and need no document's content, so they are
         // answered ahead of a digest that no longer matches the note on disk.
         p["sourceRoots"].push_back(p["sourceRoots"][0]);
         p["documentPreconditions"][0]["sha256"] = revision_for_bytes("# old\n");
       },
       "invalid_argument", "Transfer source roots have duplicate ids or archive prefixes"},
      {"a refused document before duplicate roots",
       [&](Json& p) {
         // Grants come before the checks on the roots: the refused path is answered although the
         // roots hold a duplicate as well.
         p["documentPreconditions"][1]["sourcePath"] = (archives / "Taken.velmar").string();
         p["sourceRoots"].push_back(p["sourceRoots"][0]);
       },
       "access_denied", (archives / "Taken.velmar").string()},
      {"a refused document before a stale app state",
       [&](Json& p) {
         // The expected revision is well formed but is not the saved state's, so on its own it
         // would end in a conflict. The refused document is still what gets answered.
         p["documentPreconditions"][1]["sourcePath"] = (archives / "Taken.velmar").string();
         p["expectedAppStateRevision"] = std::string(64, '0');
       },
       "access_denied", (archives / "Taken.velmar").string()},
  };
  // This file has three uses: it is the destination that is already taken, it is a document that
  // exists where the grants do not allow sources, and it is the one name that may be left in the
  // folder after each refusal.
  write_file(archives / "Taken.velmar", "x");
  for (const Case& c : cases) {
    // A fresh payload for each case, since the changes erase, replace and append entries. The
    // order {a, b} matters: the changes reach the documents by index, 0 for a.md and 1 for b.md.
    Json payload = export_payload("Refused.velmar", kState, {a, b});
    c.change(payload);
    auto answer = call("export_transfer_archive_v1", payload);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error()["code"], c.code) << c.name << answer.error().dump();
    const Json& e = answer.error();
    // An `invalid_argument` error explains itself in `message`; the other errors in the table name
    // what they are about in `path`. For an inventory that does not match, that is a phrase and
    // not a file's path.
    const std::string detail = e.contains("message") ? e["message"] : e["path"];
    EXPECT_EQ(detail, c.detail) << c.name << e.dump();
    // Picks out the conflicts over the content of a.md, leaving aside those over the app state and
    // the inventory. There the page must also be told the revision now on disk, the digest of "#
    // a\n", not the stale one it sent.
    if (c.code == "revision_conflict" && detail == a.string()) {
      EXPECT_EQ(e["currentRevision"], revision_for_bytes("# a\n"));
    }
    // Nothing but the file that was already there.
    EXPECT_EQ(names_in(archives), std::vector<std::string>{"Taken.velmar"}) << c.name;
  }
}

TEST_F(TransferCommands, DocumentsThePageNamesByALinkAreResolvedToThoseTheExportReads) {
  const fs::path a = document("a.md", "# a\n");
  const fs::path b = document("b.md", "# b\n");
  fs::create_directory_symlink(library, world.granted() / "Alias");
  Json payload = export_payload("Alias.velmar", kState, {a, b});
  // The link leads to the library itself, so Alias/b.md and library/b.md are the same note.
  // Compared as plain text the two paths would differ, and the precondition would name a document
  // outside the inventory. A count of two shows that it was matched to b.md.
  payload["documentPreconditions"][1]["sourcePath"] = (world.granted() / "Alias" / "b.md").string();
  auto receipt = call("export_transfer_archive_v1", payload);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  EXPECT_EQ((*receipt)["documentCount"], 2);
}

TEST_F(TransferCommands, ARefusedDocumentThenTheStateAnswerBeforeADocumentTheExportCannotRead) {
  const fs::path a = document("a.md", "# a\n");
  // The byte 0xFF cannot occur in UTF-8. The note can be found and opened, but its content is
  // refused as text, a fault that shows only once the note is read.
  const fs::path bad = document("bad.md", "# \xff\n");
  struct Case {
    const char* name;
    bool refused;
    const char* state;
    std::string message;  // or the refused path
  };
  const std::string taken = (archives / "Taken.velmar").string();
  // The four rows are every mix of two faults, a refused document and a broken state. Refusal wins
  // whenever it is present, then the state, and the bad UTF-8 comes up only when neither is there.
  // When the second document is refused, its path replaces that of bad.md in the preconditions,
  // while bad.md itself stays in the library.
  for (const Case& c : {Case{"with a refused document", true, kState, taken},
                        Case{"without one", false, kState, "Transfer Markdown must be valid UTF-8"},
                        Case{"with a portable state that is not JSON", false, "{not json", "Transfer app state is not valid JSON"},
                        Case{"with both", true, "{not json", taken}}) {
    Json payload = export_payload("Unreadable.velmar", c.state, {a, bad});
    if (c.refused) payload["documentPreconditions"][1]["sourcePath"] = taken;
    write_file(archives / "Taken.velmar", "x");
    auto answer = call("export_transfer_archive_v1", payload);
    ASSERT_FALSE(answer.ok()) << c.name;
    const Json& e = answer.error();
    EXPECT_EQ(e.contains("message") ? e["message"] : e["path"], c.message) << c.name << e.dump();
    EXPECT_EQ(names_in(archives), std::vector<std::string>{"Taken.velmar"}) << c.name;
  }
}

// A refused state answers without the export having read a document: a
// large library is not read into a temporary archive only to be refused.
TEST_F(TransferCommands, ARefusedStateIsAnsweredBeforeAnyDocumentIsOpened) {
  std::vector<fs::path> docs;
  for (int i = 0; i < 3; ++i) docs.push_back(document("F" + std::to_string(i) + "/n.md", "# " + std::to_string(i) + "\n"));
  // A well-formed state of schema version 2 whose single project points at a folder under the
  // library that this test does not create. It parses, so the refusal has to come from comparing
  // the layout with the disk, hence `not_found` and not `invalid_argument`.
  const std::string layout =
      Json{{"schemaVersion", 2},
           {"data",
            {{"homeFolder", library.string()},
             {"projectLayout",
              {{"version", 1},
               {"migrationStatus", "organized"},
               {"projects", Json::array({{{"id", "p-1"}, {"folderPath", (library / "Gone -- Project").string()}}})},
               {"fileGroups", Json::array()},
               {"disconnectedGroups", Json::array()}}}}}}
          .dump();
  struct Case {
    const char* name;
    const char* saved;  // the app state on disk
    std::string portable;
    std::string failure;  // empty: the export goes through
  };
  const Case cases[] = {
      {"a saved state that is not JSON", "{not json", kState, "Transfer app state is not valid JSON"},
      {"a portable state that is not JSON", kState, "{not json", "Transfer app state is not valid JSON"},
      {"a project folder of the layout gone", kState, layout, "not_found"},
      {"states that are sound", kState, kState, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(app_state, c.saved);
    const Json payload = export_payload(std::string(c.name) + ".velmar", c.portable, docs);
    // Every open of a document, whoever makes it.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    // Watching the note files and not their folders leaves out events from listing the folders,
    // which a walk may do before the state is judged.
    for (const fs::path& d : docs) ASSERT_GE(::inotify_add_watch(watch.get(), d.c_str(), IN_OPEN), 0);
    const auto answer = call("export_transfer_archive_v1", payload);
    EXPECT_EQ(failure_text(answer), c.failure) << (answer.ok() ? "" : answer.error().dump());
    int opens = 0;
    char events[4096];
    // One read can return many events back to back. Each is a fixed header followed by `len` bytes
    // of name, so the step to the next is the header's size plus `len`. Events on a watched file
    // carry no name, which makes `len` zero here, but the loop does not depend on that.
    for (ssize_t n; (n = ::read(watch.get(), events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len))
        ++opens;
    // A refused state must leave the queue empty. The sound one gives an event for each of the
    // three notes, which also proves that the watch works and that the zeros in the other cases
    // mean something.
    EXPECT_EQ(opens, c.failure.empty() ? 3 : 0);
    EXPECT_EQ(names_in(archives).size(), c.failure.empty() ? 1u : 0u);
    // Clears the folder for the next case, whose count of archives starts from nothing. The names
    // are a list made beforehand, so removing files does not disturb the loop.
    for (const std::string& name : names_in(archives)) fs::remove(archives / name);
  }
}

TEST_F(TransferCommands, AnAppStateChangedWhileTheArchiveIsWrittenLeavesNoArchive) {
  const fs::path a = document("a.md", "# a\n");
  Json payload = export_payload("Moving.velmar", kState, {a});
  const std::string changed = R"({"schemaVersion":1,"data":{"theme":"dark"}})";
  // Takes the hook down by its destructor, so that it goes even when an ASSERT leaves the test
  // early. The hook refers to `changed`, a local of this test. As `reset` is declared after that
  // string it is destroyed before it, and the hook does not outlive what it uses.
  struct HookReset {
    ~HookReset() { set_fs_step_hook({}); }
  } reset;
  // The app state is rewritten once the archive's temporary file exists,
  // after the export read it.
  set_fs_step_hook([&](std::string_view step) {
    // The comparison makes the rewrite happen once, however often a step of this name comes by.
    // Had the state been changed before the export read it, the test would meet the ordinary stale
    // revision and not the check made while the archive is being written.
    if (step == "Create temporary file" && read_file(app_state) != changed) write_file(app_state, changed);
    return 0;
  });
  auto answer = call("export_transfer_archive_v1", payload);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error()["code"], "revision_conflict") << answer.error().dump();
  EXPECT_EQ(answer.error()["path"], app_state.string());
  // The revision answered is that of the state as rewritten, so the page learns what is on disk
  // now and not what the export read at first.
  EXPECT_EQ(answer.error()["currentRevision"], revision_for_bytes(changed));
  // An empty folder means that the temporary file is gone too, not merely that the archive was not
  // given its final name.
  EXPECT_TRUE(names_in(archives).empty());
}

TEST_F(TransferCommands, AnExportOfNothingCarriesOnlyTheAppStateAndItsManifest) {
  // The destination's name is taken by a folder here, not a file. That is answered as
  // `already_exists` as well, and the folder is left in place.
  fs::create_directories(archives / "Folder.velmar");
  Json payload = export_payload("Folder.velmar", kState, {});
  payload["sourceRoots"] = Json::array();
  auto taken = call("export_transfer_archive_v1", payload);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error()["code"], "already_exists");
  EXPECT_EQ(names_in(archives), std::vector<std::string>{"Folder.velmar"});

  payload["destination"] = (archives / "Nothing.velmar").string();
  auto receipt = call("export_transfer_archive_v1", payload);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  EXPECT_EQ((*receipt)["documentCount"], 0);
  EXPECT_EQ((*receipt)["ghostCount"], 0);
  std::vector<std::string> members;
  for (const auto& [key, value] : receipt->items()) members.push_back(key);
  // Compared as a list, so the order of the receipt's keys is part of what is checked, not just
  // their names.
  EXPECT_EQ(members, (std::vector<std::string>{"destination", "archiveRevision", "documentCount", "ghostCount",
                                               "uncompressedBytes", "exportedAt"}));
  int status = -1;
  // Has an independent reader open the archive: -Z1 prints the bare member names, one to a line,
  // in the archive's own order. The error output is folded in so that a failure shows unzip's
  // complaint.
  const std::string listing = run_output("unzip -Z1 " + shell_quoted(archives / "Nothing.velmar") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << listing;
  // The manifest comes last, after the state. The order is part of the expected text.
  EXPECT_EQ(listing, "state/appstate.json\nmanifest.json\n");
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Nothing.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  EXPECT_EQ((*inspected)["documentCount"], 0);
  const Json manifest = manifest_of(archives / "Nothing.velmar");
  EXPECT_EQ(manifest["roots"], Json::array());
  EXPECT_EQ(manifest["documents"], Json::array());
  EXPECT_EQ(manifest["ghosts"], Json::array());
  // The app state and the manifest are all the bytes it counts.
  const std::string manifest_bytes = run_output("unzip -p " + shell_quoted(archives / "Nothing.velmar") + " manifest.json");
  // The total is a decimal string in the receipt, not a number, and counts the members' content
  // without the container's own overhead. With the state's 29 bytes and a manifest of 200, say, it
  // would be "229".
  EXPECT_EQ((*receipt)["uncompressedBytes"], std::to_string(std::string(kState).size() + manifest_bytes.size()));
}

TEST_F(TransferCommands, StandaloneFilesGetARootOfTheirOwn) {
  const fs::path in_root = document("a.md", "# a\n");
  fs::create_directories(world.granted() / "Loose" / "b");
  const fs::path x = world.granted() / "Loose" / "x.md";
  const fs::path z = world.granted() / "Loose" / "b" / "z.md";
  write_file(x, "# x\n");
  write_file(z, "# z\n");
  Json payload = export_payload("Standalone.velmar", kState, {in_root, x, z});
  // The page's own root takes the very id the export would give to the standalone files' root. The
  // new root has to get another, and an x is added to the end. The prefix "Notes" leaves
  // "Standalone-2" free, so the prefix stays as it is: the two names are settled separately.
  payload["sourceRoots"][0]["id"] = "standalone-2";
  payload["sourceRoots"][0]["archivePrefix"] = "Notes";
  // The list is not in path order, and it includes a note that already lies under the page's root.
  // That note must stay with its root and not be carried a second time, which is why three
  // documents are counted and not four.
  payload["standaloneMarkdownPaths"] = Json::array({z.string(), x.string(), in_root.string()});
  auto receipt = call("export_transfer_archive_v1", payload);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  EXPECT_EQ((*receipt)["documentCount"], 3);
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Standalone.velmar").string()}});
  ASSERT_TRUE(inspected.ok());
  const Json manifest = manifest_of(archives / "Standalone.velmar");
  const Json& roots = manifest["roots"];
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[1]["id"], "standalone-2x");
  EXPECT_EQ(roots[1]["archivePrefix"], "Standalone-2");
  // One root serves both loose files: their nearest common folder, with links resolved. From there
  // x.md is "x.md" and the other "b/z.md", so the folder between them is kept in the archive.
  EXPECT_EQ(roots[1]["sourcePath"], fs::canonical(world.granted() / "Loose").string());
  std::set<std::string> places;
  for (const Json& d : manifest["documents"])
    places.insert(d["rootId"].get<std::string>() + ":" + d["relativePath"].get<std::string>());
  EXPECT_EQ(places, (std::set<std::string>{"standalone-2:a.md", "standalone-2x:x.md", "standalone-2x:b/z.md"}));
}

TEST_F(TransferCommands, MarkdownInsideAResourceFolderTravelsWithItsOutermostOwner) {
  // Notes/a.md owns the folder Notes/a, declared as a root of its own; the
  // document Notes/a/b.md inside it owns Notes/a/b in turn.
  const fs::path notes = fs::canonical(world.granted()) / "Notes";
  const fs::path owner = notes / "a.md";
  const fs::path inner = notes / "a" / "b.md";
  // The marker file inside is what makes these folders resource folders. A note owns the one
  // beside it that bears its name without the extension: a.md owns a, and a/b.md owns a/b.
  for (const fs::path& folder : {notes / "a", notes / "a" / "b"}) {
    fs::create_directories(folder);
    write_file(folder / ".velmar-resources", "velmar-resource-folder/v1\n");
  }
  write_file(owner, "# owner\n");
  write_file(inner, "# inner owner\n");
  fs::create_directories(notes / "a" / "deep");
  write_file(notes / "a" / "deep" / "c.md", "# deep\n");
  write_file(notes / "a" / "b" / "d.md", "# deeper\n");
  // The page declares just the resource folder as a root and names its owner as a standalone file.
  // The three notes inside the folder could go under either, and the test pins that they follow
  // a.md.
  Json payload = export_payload("Companions.velmar", kState,
                                {owner, inner, notes / "a" / "deep" / "c.md", notes / "a" / "b" / "d.md"});
  payload["sourceRoots"] = Json::array({{{"id", "res"}, {"sourcePath", (notes / "a").string()}, {"archivePrefix", "Res"}}});
  payload["standaloneMarkdownPaths"] = Json::array({owner.string()});
  auto receipt = call("export_transfer_archive_v1", payload);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Companions.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  const Json manifest = manifest_of(archives / "Companions.velmar");
  ASSERT_EQ(manifest["roots"].size(), 2u);
  EXPECT_EQ(manifest["roots"][0]["id"], "standalone-2");
  EXPECT_EQ(manifest["roots"][0]["sourcePath"], notes.string());
  // All four notes are placed under the root made for a.md, even d.md, whose nearest owner is
  // a/b.md and not a.md. Going by the outermost owner keeps the nested folders together, with
  // paths that run from Notes.
  std::set<std::string> places;
  for (const Json& d : manifest["documents"])
    places.insert(d["rootId"].get<std::string>() + ":" + d["relativePath"].get<std::string>());
  EXPECT_EQ(places, (std::set<std::string>{"standalone-2:a.md", "standalone-2:a/b.md", "standalone-2:a/deep/c.md",
                                           "standalone-2:a/b/d.md"}));
  // Both owner and folder pairs are recorded, the nested one too. Paths are relative to the shared
  // root, so the inner pair reads "a/b.md" and "a/b" and not "b.md" and "b".
  EXPECT_EQ(manifest["companions"],
            (Json{{{"rootId", "standalone-2"}, {"ownerRelativePath", "a.md"}, {"relativeDirectory", "a"}},
                  {{"rootId", "standalone-2"}, {"ownerRelativePath", "a/b.md"}, {"relativeDirectory", "a/b"}}}));
}

TEST_F(TransferCommands, SnapshotReadsMarkdownOnlyAtItsResolvedPath) {
  const fs::path notes = document("Notes.MD", "# Notes\n");
  fs::create_symlink(notes, library / "link.md");
  document("notes.txt", "text");
  document("Tool.App/inside.md", "# in\n");
  auto read = call("read_transfer_markdown_snapshot_v1", {{"path", (library / "link.md").string()}});
  ASSERT_TRUE(read.ok()) << read.error().dump();
  // The read went through a link, yet the source named is the note behind it. The extension is
  // accepted in capitals. The revision is the digest of the note's bytes, so the page can hand it
  // back as a precondition of an export.
  EXPECT_EQ(*read, (Json{{"sourcePath", notes.string()}, {"text", "# Notes\n"}, {"revision", revision_for_bytes("# Notes\n")}}));
  for (const char* name : {"notes.txt", "Tool.App/inside.md"})
    EXPECT_EQ(failure_text(call("read_transfer_markdown_snapshot_v1", {{"path", (library / name).string()}})),
              "Transfer sources must be Markdown files outside application bundles")
        << name;
  // The folder is not granted for sources, but the file does not exist, and that is answered
  // first. Once such a file exists, as in the loop below, the answer turns into `access_denied`.
  EXPECT_EQ(failure_text(call("read_transfer_markdown_snapshot_v1", {{"path", (archives / "x.md").string()}})), "not_found");
  // Folders granted for archives or for imports hold no transfer sources.
  for (const fs::path& dir : {archives, imports}) {
    write_file(dir / "y.md", "# y\n");
    EXPECT_EQ(failure_text(call("read_transfer_markdown_snapshot_v1", {{"path", (dir / "y.md").string()}})), "access_denied")
        << dir;
  }
}

TEST_F(TransferCommands, SnapshotBatchAnswersEachPathInOrderWithItsSnapshotOrItsError) {
  const fs::path notes = document("Notes.MD", "# Notes\n");
  fs::create_symlink(notes, library / "link.md");
  document("notes.txt", "text");
  const fs::path b = document("b.md", "# b\n");
  // Two paths that can be read stand among three that cannot, each of those failing in its own way
  // or place. One bad path must neither end the batch nor shift the entries that come after it.
  const std::vector<std::string> paths{(library / "link.md").string(), (library / "gone.md").string(),
                                       (library / "notes.txt").string(), b.string(), (archives / "x.md").string()};
  auto read = call("read_transfer_markdown_snapshots_v1", {{"paths", paths}});
  ASSERT_TRUE(read.ok()) << read.error().dump();
  ASSERT_EQ(read->size(), paths.size());
  // Each entry is what the single read answers for that path, under the path asked for.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto single = call("read_transfer_markdown_snapshot_v1", {{"path", paths[i]}});
    Json expected{{"path", paths[i]}};
    // Lays the single read's snapshot, or its error under the key `error`, over the path that was
    // asked for. An entry for a link thus holds both the link as `path` and the note behind it as
    // `sourcePath`.
    expected.update(single.ok() ? *single : Json{{"error", single.error()}});
    EXPECT_EQ((*read)[i], expected) << paths[i];
  }
  EXPECT_EQ((*read)[0]["sourcePath"], notes.string());
  EXPECT_EQ((*read)[1]["error"]["code"], "not_found");
  EXPECT_EQ((*read)[2]["error"]["message"], "Transfer sources must be Markdown files outside application bundles");
  EXPECT_EQ((*read)[4]["error"]["code"], "not_found");

  auto none = call("read_transfer_markdown_snapshots_v1", {{"paths", Json::array()}});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, Json::array());
  // The same path 1001 times is still too many: the limit goes by the number of entries, not by
  // the number of different notes. The batch is refused as a whole, with no entries for the first
  // 1000.
  EXPECT_EQ(failure_text(call("read_transfer_markdown_snapshots_v1", {{"paths", std::vector<std::string>(1001, b.string())}})),
            "snapshot batches are limited to 1000 paths");
}

// The lines of a head batch's answer.
std::vector<std::string> answer_lines(const Json& answer) {
  std::vector<std::string> lines;
  const std::string& text = answer.at("lines").get_ref<const std::string&>();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST_F(TransferCommands, HeadBatchAnswersALinePerSnapshotWithItsFrontMatterInsteadOfItsText) {
  // The quoted title runs over a line break, so the head has to be cut at the closing marker, with
  // the lines between taken as they stand. The expected head includes both markers and the newline
  // after the last.
  const std::string block = "---\ntitle: \"two\nlines\"\nresources:\n  - id: r1\n---\n";
  const fs::path with = document("with.md", block + "# With\n\nA body the plan never reads.\n");
  const fs::path plain = document("plain.md", "# Plain\n");
  // The block is opened and not closed, so there is no place to cut. Its head is then the whole
  // note.
  const fs::path unclosed = document("unclosed.md", "---\ntitle: never closed\n");
  fs::create_symlink(plain, library / "link.md");
  document("notes.txt", "text");
  const std::vector<std::string> paths{with.string(),          plain.string(),
                                       (library / "gone.md").string(), (library / "link.md").string(),
                                       (library / "notes.txt").string(), unclosed.string()};
  auto heads = call("read_transfer_markdown_heads_v1", {{"paths", paths}});
  auto snapshots = call("read_transfer_markdown_snapshots_v1", {{"paths", paths}});
  ASSERT_TRUE(heads.ok()) << heads.error().dump();
  ASSERT_TRUE(snapshots.ok()) << snapshots.error().dump();
  const std::vector<std::string> lines = answer_lines(*heads);
  ASSERT_EQ(lines.size(), paths.size());
  // A plain note found where it was asked for is its revision alone; every
  // other line is the snapshot's answer less its text, with the block.
  struct Row {
    const char* what;
    bool bare;
    const char* head;
  } rows[] = {{"front matter", false, nullptr}, {"plain", true, nullptr},      {"gone", false, nullptr},
              {"through a link", false, nullptr}, {"not Markdown", false, nullptr}, {"unclosed", false, nullptr}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    Json expected = (*snapshots)[i];
    expected.erase("path");
    // A bare line is the digest itself, without quotes, so it is compared as text and not parsed.
    // The same plain note reached through link.md does not qualify: its source differs from the
    // path asked for, and the line has to say so.
    if (rows[i].bare) {
      EXPECT_EQ(expected["sourcePath"], paths[i]);
      EXPECT_EQ(lines[i], expected["revision"]);
      continue;
    }
    // Entries that failed have no text and keep their error as it is. For the others the text is
    // taken out, and a head goes in just for the two notes that have front matter, the first and
    // the last. The text is copied before the erase, which ends the iterator's use.
    if (auto text = expected.find("text"); text != expected.end()) {
      const std::string whole = *text;
      expected.erase(text);
      if (i == 0) expected["head"] = block;
      if (i == 5) expected["head"] = whole;
    }
    EXPECT_EQ(Json::parse(lines[i]), expected);
  }
  EXPECT_EQ(Json::parse(lines[2])["error"]["code"], "not_found");
  EXPECT_EQ(Json::parse(lines[3])["sourcePath"], plain.string());

  auto none = call("read_transfer_markdown_heads_v1", {{"paths", Json::array()}});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, (Json{{"lines", ""}}));
  EXPECT_EQ(failure_text(call("read_transfer_markdown_heads_v1", {{"paths", std::vector<std::string>(1001, plain.string())}})),
            "snapshot batches are limited to 1000 paths");
}

TEST_F(TransferCommands, SnapshotBatchStopsAfterTheDocumentThatFillsItsAnswer) {
  // Three documents of 3 MiB: the third brings the answer past 8 MiB and ends it; a
  // document larger than the bound is answered alone.
  std::vector<std::string> paths;
  // Each note is filled with the first letter of its name. The sizes add up to 3, 6 and 9 MiB:
  // after the second the answer is still under 8 MiB, so c.md is taken in whole, and d.md is left
  // for another call.
  for (const char* name : {"a.md", "b.md", "c.md", "d.md"})
    paths.push_back(document(name, std::string(3u << 20, name[0])).string());
  auto read = call("read_transfer_markdown_snapshots_v1", {{"paths", paths}});
  ASSERT_TRUE(read.ok()) << read.error().dump();
  // The answer may be shorter than the list of paths and says nothing about the rest. A caller has
  // to compare the counts and ask again from the first path without an entry.
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[2]["path"], paths[2]);
  EXPECT_EQ((*read)[2]["text"].get<std::string>().size(), 3u << 20);

  const std::string big = document("big.md", std::string(9u << 20, 'x')).string();
  // At 9 MiB the first note passes the bound by itself. It is still answered, whole, since the
  // bound is looked at after a document is added. Refusing it instead would leave a caller who
  // asks again stuck at that note.
  auto alone = call("read_transfer_markdown_snapshots_v1", {{"paths", {big, paths[0]}}});
  ASSERT_TRUE(alone.ok()) << alone.error().dump();
  ASSERT_EQ(alone->size(), 1u);
  EXPECT_EQ((*alone)[0]["revision"], revision_for_bytes(std::string(9u << 20, 'x')));

  // Heads count as texts: blocks never closed are the whole of their notes.
  std::vector<std::string> unclosed;
  for (const char* name : {"e.md", "f.md", "g.md", "h.md"})
    unclosed.push_back(document(name, "---\n" + std::string(3u << 20, name[0])).string());
  auto heads = call("read_transfer_markdown_heads_v1", {{"paths", unclosed}});
  ASSERT_TRUE(heads.ok()) << heads.error().dump();
  EXPECT_EQ(answer_lines(*heads).size(), 3u);
}

// The export plan's listing carries the head batch's line for each listed
// note, as many as the batch's bound on texts allows; the plan reads the rest.
TEST_F(TransferCommands, ListingWithHeadsAnswersTheHeadBatchLinesOfTheListedNotes) {
  document("a.md", "---\nresources:\n  - id: r1\n---\n# a\n");
  document("b/plain.md", "# plain\n");
  document("b/bad.md", std::string("\xff\xfe"));
  // Heads of 120 KiB each: some seventy pass the bound of 8 MiB.
  for (int i = 10; i < 90; ++i)
    document("c/" + std::to_string(i) + ".md", "---\ntitle: " + std::string(120u << 10, 'c') + "\n---\n# c\n");
  document("d.md", "# after the bound\n");
  struct Case {
    const char* what;
    Json args;
    std::size_t listed;
  };
  // The library holds 84 notes: a.md, two in b, eighty in c and d.md. Asked for mentions, the
  // listing drops b/plain.md and d.md, which have neither front matter nor the path, and 82
  // remain. The note b/bad.md stays because its bytes are not UTF-8.
  const Case cases[] = {
      {"the whole library", {{"rootPath", library.string()}, {"heads", true}}, 84},
      {"only notes that may mention",
       {{"rootPath", library.string()}, {"heads", true}, {"mentioning", {(library / "x").string()}}}, 82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json plain_args = c.args;
    plain_args.erase("heads");
    auto listed = call("list_transfer_markdown_inventory_v1", c.args);
    auto plain = call("list_transfer_markdown_inventory_v1", plain_args);
    ASSERT_TRUE(listed.ok()) << listed.error().dump();
    ASSERT_TRUE(plain.ok()) << plain.error().dump();
    // With heads the answer is an object of paths and lines; without, it is the bare list. The
    // paths must be the same either way and complete, although the lines stop at the bound.
    EXPECT_EQ((*listed)["paths"], *plain);
    const std::vector<std::string> paths = (*listed)["paths"];
    ASSERT_EQ(paths.size(), c.listed);
    auto batch = call("read_transfer_markdown_heads_v1", {{"paths", paths}});
    ASSERT_TRUE(batch.ok()) << batch.error().dump();
    const std::vector<std::string> lines = answer_lines(*listed);
    EXPECT_EQ(lines, answer_lines(*batch));
    // The two limits keep the comparison from passing for the wrong reason: fewer lines than notes
    // shows that the bound cut the answer, and more than sixty that it did not cut it far too
    // early.
    EXPECT_LT(lines.size(), paths.size());
    EXPECT_GT(lines.size(), 60u);
  }
  EXPECT_EQ(*call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"heads", false}}),
            *call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}}));
}

// The listing reads each note once, whole, and that read both leaves out
// saved conversations and gives the note's line; a note it cannot read as
// the head batch reads it, or one the batch's grant refuses, takes the
// batch's own read. Whatever a note holds, its line is the batch's line.
TEST_F(TransferCommands, ListingWithHeadsReadsEachNoteOnceAndAnswersAsTheHeadBatch) {
  // Grants the folder that holds the whole test world, so that the walk also passes through the
  // configuration folder. The note there gets listed, while the head batch refuses to read it, and
  // its line is an error.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.dir.path()).ok());
  const fs::path root = fs::canonical(world.dir.path());
  const std::string conversation = "# Conversation\n\n<!-- velmar-conversation/v1 -->\n";
  // What a row expects for its note: no entry at all, a bare revision, a JSON line with the head,
  // or a JSON line with an error. Two rows differ by length alone: the short unclosed block is
  // listed with its whole text as head, while the one of 140000 bytes is left out of the listing.
  enum class Line { None, Bare, Head, Error };
  struct Row {
    const char* what;
    fs::path path;
    std::string text;
    Line line;  // None: not listed
    std::string head = "";
  } rows[] = {
      {"plain", library / "plain.md", "# Plain\n\nA line.\n", Line::Bare},
      {"shorter than any mark", library / "short.md", "# s\n", Line::Bare},
      {"empty", library / "empty.md", "", Line::Bare},
      {"front matter", library / "front.md", "---\ntitle: x\n---\n# Front\n", Line::Head, "---\ntitle: x\n---\n"},
      {"a block never closed", library / "open.md", "---\ntitle: open\n", Line::Head, "---\ntitle: open\n"},
      {"not UTF-8", library / "bytes.md", "# \xff\xfe\n", Line::Error},
      {"a name not UTF-8", library / "n\xffme.md", "# name\n", Line::Error},
      {"in the configuration folder", world.config() / "stray.md", "# stray\n", Line::Error},
      {"a conversation", library / "chat.md", conversation, Line::None},
      {"a conversation with CRLF", library / "crlf.md", "# Conversation\r\n\r\n<!-- velmar-conversation/v1 -->\r\n", Line::None},
      {"a conversation after a block", library / "after.md", "---\nx: 1\n---\n" + conversation, Line::None},
      {"a conversation by its key", library / "keyed.md", "---\nvelmarConversation: 1\n---\n# Chat\n", Line::None},
      {"a conversation by an escaped key", library / "escaped.md", "---\n\"velmar\\x43onversation\": 1\n---\n", Line::None},
      {"a conversation not UTF-8", library / "chat bytes.md", conversation + "\xff\n", Line::None},
      {"a block open past the sniff", library / "long.md", "---\ntitle: " + std::string(140000, 't') + "\n", Line::None},
      {"past the text limit (made so below)", library / "huge.md", "", Line::Error},
  };
  for (const Row& row : rows) write_file(row.path, row.text);
  // A note of holes past the limit is refused by its size, never read
  // whole; a pipe is not a note and is never opened.
  fs::resize_file(library / "huge.md", kTextFileLimit + 1);
  // Opening a pipe for reading waits for a writer, and this one has none, so a listing that opened
  // it would hang. The name ends in .md to make sure that it is the kind of file, not the
  // extension, that keeps it out.
  ASSERT_EQ(::mkfifo((library / "pipe.md").c_str(), 0600), 0);
  const Json args{{"rootPath", root.string()}, {"heads", true}};
  auto listed = call("list_transfer_markdown_inventory_v1", args);
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  const std::vector<std::string> paths = (*listed)["paths"];
  EXPECT_EQ((*listed)["paths"], *call("list_transfer_markdown_inventory_v1", {{"rootPath", root.string()}}));
  const std::vector<std::string> lines = answer_lines(*listed);
  // The notes here are few and small enough to stay under the bound on heads, so there is a line
  // for every path, and line i belongs to path i. The rows below rely on that.
  ASSERT_EQ(lines.size(), paths.size());
  auto batch = call("read_transfer_markdown_heads_v1", {{"paths", paths}});
  ASSERT_TRUE(batch.ok()) << batch.error().dump();
  EXPECT_EQ(lines, answer_lines(*batch));
  EXPECT_EQ(std::find(paths.begin(), paths.end(), (library / "pipe.md").string()), paths.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A name that is not UTF-8 is answered as it is shown.
    const auto at = std::find(paths.begin(), paths.end(), display_path(row.path));
    // Holds in both directions: a note expected in the listing must be there, and a conversation
    // must not.
    ASSERT_EQ(at != paths.end(), row.line != Line::None);
    if (at == paths.end()) continue;
    const std::string& line = lines[static_cast<std::size_t>(at - paths.begin())];
    switch (row.line) {
      case Line::Bare: EXPECT_EQ(line, revision_for_bytes(row.text)); break;
      case Line::Head: EXPECT_EQ(Json::parse(line)["head"], row.head); break;
      // Parsing is told not to throw. A bare revision, which is not JSON, then gives a discarded
      // value that contains nothing, and the check fails with the line shown instead of ending the
      // test by an exception.
      case Line::Error: EXPECT_TRUE(Json::parse(line, nullptr, false).contains("error")) << line; break;
      case Line::None: break;
    }
  }
}

// What one of the export plan's reads answered for `note`: its text or
// head, and revision.
using NoteRead = std::pair<std::string, std::string>;
// One way of reading a note, with a function that picks that note's text and revision out of the
// command's own form of answer. The tests on the lock and on the budget run the same checks over
// all of them.
struct PlanRead {
  const char* what;
  const char* command;
  Json args;
  std::function<NoteRead(const Json&)> read;
  bool whole;  // the whole text, or the head
};

// Each read of `note` the export plan makes, the listing's of `library` among them.
std::vector<PlanRead> plan_reads(const fs::path& library, const fs::path& note) {
  // These lines are parsed as JSON, so the note given has to have front matter: a plain note's
  // line is a bare revision and would not parse. Keys that are missing, as in an error, come back
  // as empty strings and fail the caller's comparison.
  const auto line_read = [](const Json& line) { return NoteRead{line.value("head", ""), line.value("revision", "")}; };
  const auto snapshot_read = [](const Json& s) { return NoteRead{s.value("text", ""), s.value("revision", "")}; };
  // The functions are kept and called after this one has returned, so they capture by value, the
  // note's path included.
  return {
      {"the listing with heads", "list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"heads", true}},
       [=](const Json& answer) {
         const std::vector<std::string> paths = answer["paths"];
         const std::vector<std::string> lines = answer_lines(answer);
         const auto at = std::find(paths.begin(), paths.end(), note.string());
         // A listing without the note, or with lines cut short by the bound, gives an empty pair.
         // It does not match what the caller expects, so the test fails without reading past the
         // end of the lines.
         if (at == paths.end() || lines.size() != paths.size()) return NoteRead{};
         return line_read(Json::parse(lines[static_cast<std::size_t>(at - paths.begin())]));
       },
       false},
      {"the head batch", "read_transfer_markdown_heads_v1", {{"paths", {note.string()}}},
       [=](const Json& answer) { return line_read(Json::parse(answer_lines(answer).at(0))); }, false},
      {"the snapshot batch", "read_transfer_markdown_snapshots_v1", {{"paths", {note.string()}}},
       [=](const Json& answer) { return snapshot_read(answer.at(0)); }, true},
      {"one snapshot", "read_transfer_markdown_snapshot_v1", {{"path", note.string()}}, snapshot_read, true},
  };
}

// A write of ours holds a note's lock while the note is half written: each
// read of the note the export plan makes, the listing's among them, waits
// for the write to end and answers the whole new text, never the half.
TEST_F(TransferCommands, TransferReadsWaitForAWriteHoldingTheNotesLock) {
  using namespace std::chrono_literals;
  const fs::path note = document("busy.md", "---\ntitle: old\n---\n# Busy\n");
  document("calm.md", "# Calm\n");
  const std::string whole = "---\ntitle: new\n---\n# Busy\n", block = "---\ntitle: new\n---\n";
  // Each case in its own call, so that one that fails leaves the next to run.
  const auto check = [&](const PlanRead& c) {
    // Puts the old text back, since the case before left the new one. A read that did not wait
    // could otherwise find the text it is expected to answer.
    write_file(note, "---\ntitle: old\n---\n# Busy\n");
    auto mutex = path_mutex(note);
    ASSERT_TRUE(mutex);
    auto taken = lock_path(note, "unused");
    ASSERT_TRUE(taken);
    // Held in an optional so that the lock can be let go in the middle of the function, by a
    // reset, and not at its end.
    std::optional<PathLock> writing(std::move(*taken));
    write_file(note, "---\ntitle: ha");
    auto reading = std::async(std::launch::async, [&] { return call(c.command, c.args); });
    // Held here twice (this test and its lock); a third holder is the
    // read, come to the note's lock.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Ends on the first of three things: the read arrives at the lock, the read finishes without
    // it, or the time is up. Waiting for the holder count avoids a fixed sleep, which would say
    // nothing about whether the read had got that far.
    while (mutex->use_count() < 3 && reading.wait_for(0s) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    // Both are noted while the lock is still held. Once it is released the read may finish and
    // drop its hold on the mutex, and neither value would tell what happened before.
    const bool waited = mutex->use_count() >= 3;
    const bool ended = reading.wait_for(0s) == std::future_status::ready;
    write_file(note, whole);
    // The lock has to go before the assertions. A failed one returns from here, and the destructor
    // of `reading` then waits for the read to end; with the lock still held, that read could be
    // waiting for it without end.
    writing.reset();
    ASSERT_TRUE(waited) << (ended ? "the read ended without waiting for the note's lock"
                                  : "the read did not come to the note's lock within 30 s");
    ASSERT_FALSE(ended) << "the read answered while the note's lock was held";
    ASSERT_EQ(reading.wait_for(60s), std::future_status::ready) << "the read did not end within 60 s of the lock";
    auto answer = reading.get();
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    // Heads and texts alike must come with the revision of the whole new note. A digest of the
    // block alone would be wrong for the reads that answer heads.
    EXPECT_EQ(c.read(*answer), (NoteRead{c.whole ? whole : block, revision_for_bytes(whole)})) << answer->dump();
  };
  for (const PlanRead& c : plan_reads(library, note)) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

// Runs `run` while all of the budget the process's readers of whole notes
// share is held, and answers what it answered once the budget was given
// back: it must have come to wait for room, and not answered before.
catalogue::Answer answered_after_room(const std::function<catalogue::Answer()>& run) {
  using namespace std::chrono_literals;
  ByteBudget& budget = note_read_budget();
  // Takes the whole limit, so that a reader asking for even a small share finds no room. The line
  // after makes sure that this is really so.
  ByteBudget::Share all = budget.take(budget.limit());
  EXPECT_EQ(budget.held(), budget.limit());
  auto running = std::async(std::launch::async, run);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (budget.waiting() < 1 && running.wait_for(0s) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const bool waited = budget.waiting() >= 1;
  const bool ended = running.wait_for(0s) == std::future_status::ready;
  // Comes after both observations, which would mean nothing with room to spare, and before the
  // wait for the answer, which cannot arrive while the budget is held.
  all.give_back();
  EXPECT_TRUE(waited) << (ended ? "it ended without waiting for room in the budget"
                                : "it did not come to wait for room within 30 s");
  EXPECT_FALSE(ended) << "it answered while the whole budget was held";
  if (running.wait_for(60s) != std::future_status::ready) {
    // It waits for ever: the test cannot end it, only itself.
    std::fprintf(stderr, "it did not end within 60 s of the room\n");
    std::_Exit(1);
  }
  // Looked at when the run has ended and this function's own share is back, so anything left
  // belongs to the run. A share kept by one run would also leave too little for the next call,
  // which takes the whole limit.
  EXPECT_EQ(budget.held(), 0u) << "a share was not given back";
  return running.get();
}

// The export plan's reads hold what they read within the readers' budget.
TEST_F(TransferCommands, TransferReadsWaitForRoomInTheReadersBudget) {
  const std::string whole = "---\ntitle: roomy\n---\n# Roomy\n", block = "---\ntitle: roomy\n---\n";
  const fs::path note = document("roomy.md", whole);
  document("calm.md", "# Calm\n");
  for (const PlanRead& c : plan_reads(library, note)) {
    SCOPED_TRACE(c.what);
    auto answer = answered_after_room([&] { return call(c.command, c.args); });
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    EXPECT_EQ(c.read(*answer), (NoteRead{c.whole ? whole : block, revision_for_bytes(whole)})) << answer->dump();
  }
}

// So do the export's reads of the notes it archives, the inspection's of
// the archive's notes and the import's as it writes them.
TEST_F(TransferCommands, ArchiveReadsWaitForRoomInTheReadersBudget) {
  const fs::path note = document("roomy.md", "# Roomy\n");
  const fs::path destination = archives / "Roomy.velmar";
  {
    SCOPED_TRACE("the export, refused by a stale precondition once its notes are read and before it reads back");
    Json payload = export_payload("Roomy.velmar", kState, {note});
    // The digest is that of other text, so the export is refused, but only after reading the note
    // to compare the two. That shows that the wait for room belongs to this first read and not to
    // a later pass over the finished archive.
    payload["documentPreconditions"][0]["sha256"] = revision_for_bytes("# Older\n");
    auto answer = answered_after_room([&] { return call("export_transfer_archive_v1", payload); });
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().value("code", ""), "revision_conflict") << answer.error().dump();
  }
  const Json exported = [&] {
    SCOPED_TRACE("the export");
    // Uses the same destination as the refused export before it, which works because a refusal
    // leaves no archive behind.
    auto answer = answered_after_room([&] { return call("export_transfer_archive_v1", export_payload("Roomy.velmar", kState, {note})); });
    EXPECT_TRUE(answer.ok()) << answer.error().dump();
    return answer.ok() ? *answer : Json();
  }();
  ASSERT_EQ(exported.value("documentCount", 0), 1) << exported.dump();
  const Json inspected = [&] {
    SCOPED_TRACE("the inspection");
    auto answer = answered_after_room([&] { return call("inspect_transfer_archive_v1", {{"archivePath", destination.string()}}); });
    EXPECT_TRUE(answer.ok()) << answer.error().dump();
    return answer.ok() ? *answer : Json();
  }();
  ASSERT_TRUE(inspected.contains("archiveRevision")) << inspected.dump();
  SCOPED_TRACE("the import");
  auto imported = answered_after_room([&] {
    // The revision comes from the inspection just made, so the import is applied to the same
    // archive that was inspected.
    return call("apply_transfer_archive_v1", {{"archivePath", destination.string()},
                                              {"expectedArchiveRevision", inspected["archiveRevision"]},
                                              {"destinationParent", imports.string()}});
  });
  ASSERT_TRUE(imported.ok()) << imported.error().dump();
  // Reads the imported note from the disk, so that having waited for room is shown to leave its
  // content whole.
  EXPECT_EQ(read_file(fs::path((*imported)["destinationRoot"].get<std::string>()) / "Library" / "roomy.md"), "# Roomy\n");
}

// Another program saves a note again and again, each time by a rename over
// it, while the listing with heads runs: every head the listing answers goes
// with the revision of the very text it was cut from.
TEST_F(TransferCommands, ListingWithHeadsPairsEachHeadWithItsOwnRevisionWhileAnotherProgramSaves) {
  const fs::path note = document("busy.md", "---\nv: start\n---\n# Body start\n");
  // More notes give each listing more to do, and so more chances for a save to fall in the middle
  // of it.
  for (int i = 0; i < 20; ++i) document("calm " + std::to_string(i) + ".md", "---\ncalm: " + std::to_string(i) + "\n---\n");
  // With sh -c the argument after the script becomes $0, here the library. The new text is written
  // to .next in the same folder, so that mv is a plain rename and busy.md is at any moment one
  // whole version. The name .next has no Markdown extension, which keeps it out of the listing.
  // The -- stops printf from taking the leading dashes for an option.
  const std::string script =
      "i=0; while [ $i -lt 300 ]; do printf -- '---\\nv: %d\\n---\\n# Body %d\\n' $i $i > \"$0/.next\"; "
      "mv -f \"$0/.next\" \"$0/busy.md\"; i=$((i+1)); done";
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    ::execl("/bin/sh", "sh", "-c", script.c_str(), library.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Json args{{"rootPath", library.string()}, {"heads", true}};
  int status = 0;
  bool saving = true;
  // At least one listing; at most a bounded number while the saver runs.
  for (int round = 0; round < 400 && (round == 0 || saving); ++round) {
    SCOPED_TRACE("listing " + std::to_string(round));
    auto listed = call("list_transfer_markdown_inventory_v1", args);
    // waitpid with WNOHANG gives 0 while the saver still runs. Once it has given something else
    // `saving` stays false, and the && keeps a process already collected from being waited for
    // again.
    saving = saving && ::waitpid(saver, &status, WNOHANG) == 0;
    ASSERT_TRUE(listed.ok()) << listed.error().dump();
    const std::vector<std::string> paths = (*listed)["paths"];
    const std::vector<std::string> lines = answer_lines(*listed);
    ASSERT_EQ(lines.size(), paths.size());
    const auto at = std::find(paths.begin(), paths.end(), note.string());
    ASSERT_NE(at, paths.end());
    const Json line = Json::parse(lines[static_cast<std::size_t>(at - paths.begin())]);
    const std::string head = line.value("head", "");
    ASSERT_TRUE(head.starts_with("---\nv: ") && head.ends_with("\n---\n")) << line.dump();
    // The head starts with 7 characters, "---\nv: ", and ends with 5, "\n---\n". For "---\nv:
    // 12\n---\n", 14 long, that leaves 2 characters, "12".
    const std::string version = head.substr(7, head.size() - 7 - 5);
    // Version and body carry the same number, so the whole note can be rebuilt from its head: for
    // 12 it is the head and "# Body 12\n". A head from one save with the revision of another would
    // give a different digest. The first text, with "start" in both places, follows the same
    // pattern.
    EXPECT_EQ(line["revision"], revision_for_bytes(head + "# Body " + version + "\n")) << line.dump();
  }
  // If the rounds run out before the saver does, this waits for it to end, so that its exit status
  // can be checked and no process is left behind.
  if (saving) ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver failed: " << status;
}

TEST_F(TransferCommands, InventoryListsMarkdownButNotBundlesLinksOrConversations) {
  document("A.MD", "# A\n");
  document("b.markdown", "# b\n");
  document("b/inner.md", "# inner\n");
  document("c.mdx", "x");
  document("md", "x");
  document("Bundle.APP/hidden.md", "# no\n");
  document("Doc.md", "# doc\n");
  write_file(library / "Doc" / ".velmar-resources", "velmar-resource-folder/v1\n");
  document("Doc/Conversations/chat.md", "# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  document("Doc/notes.md", "# kept\n");
  // The targets lie outside the library, so a walk that followed either link would list a note
  // that does not belong to it.
  fs::create_directories(world.dir / "elsewhere");
  write_file(world.dir / "elsewhere" / "x.md", "# x\n");
  fs::create_directory_symlink(world.dir / "elsewhere", library / "linked");
  fs::create_symlink(world.dir / "elsewhere" / "x.md", library / "linked.md");
  auto listed = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}});
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  const std::string l = library.string();
  // The order is that of the bytes: capitals come before small letters, and a dot before a slash,
  // which puts Doc.md ahead of Doc/notes.md and b.markdown ahead of b/inner.md.
  EXPECT_EQ(*listed, (Json{l + "/A.MD", l + "/Doc.md", l + "/Doc/notes.md", l + "/b.markdown", l + "/b/inner.md"}));

  fs::create_directories(world.granted() / "Empty");
  EXPECT_EQ(*call("list_transfer_markdown_inventory_v1", {{"rootPath", (world.granted() / "Empty").string()}}), Json::array());
  EXPECT_EQ(failure_text(call("list_transfer_markdown_inventory_v1", {{"rootPath", (library / "A.MD").string()}})),
            "Transfer inventory root must be a directory outside application bundles");
}

// Asked for the documents that may hold a moved folder's path, the
// inventory leaves out only those that cannot: no front matter, the path
// nowhere in their bytes. Conversations stay out as before.
TEST_F(TransferCommands, InventoryMentioningKeepsEveryDocumentThatMayHoldAPath) {
  const std::string moved = (library / "Plans -- Folder").string();
  struct Case {
    const char* name;
    std::string bytes;
    bool listed;
  };
  // The look-alike holds the path less its last character, so a match on the beginning alone would
  // wrongly keep it. Front matter is kept whatever it says, because a path in it can be written
  // with escapes, as in "\x2F" for a slash, and a search of the bytes would miss it. The mark
  // before the block and CRLF line ends must not hide that there is front matter.
  const Case cases[] = {
      {"plain.md", "# Plain\n\nNothing moved here.\n", false},
      {"look-alike.md", "# Near\n\nSee " + moved.substr(0, moved.size() - 1) + ".\n", false},
      {"body.md", "# Body\n\nSee " + moved + "/x.md.\n", true},
      {"front.md", "---\nresources:\n  - url: \"\\x2Fsomewhere\"\n---\n# Front\n", true},
      {"bom front.md", "\xEF\xBB\xBF---\r\ntitle: x\r\n---\r\n# Front\n", true},
      {"not utf-8.md", "# \xFF\xFE\n", true},
      {"empty.md", "", false},
  };
  for (const Case& c : cases) document(c.name, c.bytes);
  document("Doc.md", "# doc\n");
  write_file(library / "Doc" / ".velmar-resources", "velmar-resource-folder/v1\n");
  // The front matter would by itself be enough to keep this note in, so it is left out for being a
  // conversation.
  document("Doc/Conversations/chat.md", "---\nx: 1\n---\n# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  auto listed = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"mentioning", Json{moved, ""}}});
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  for (const Case& c : cases)
    EXPECT_EQ(std::find(listed->begin(), listed->end(), (library / c.name).string()) != listed->end(), c.listed) << c.name;
  // The four are body.md, front.md, the one with the mark and the one not UTF-8. The count also
  // rules out Doc.md and the conversation, which the table does not look for.
  EXPECT_EQ(listed->size(), 4u) << listed->dump();
  auto all = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"mentioning", nullptr}});
  ASSERT_TRUE(all.ok()) << all.error().dump();
  // A null `mentioning` asks for no choice at all: the seven notes of the table and Doc.md are
  // listed, and the conversation is still left out.
  EXPECT_EQ(all->size(), std::size(cases) + 1);
}

// The listing that reads the notes keeps what it read for the organize that
// follows it: each note's revision under its status, taken once.
TEST_F(TransferCommands, InventoryMentioningKeepsWhatItReadForTheTaskAfterIt) {
  const std::map<std::string, std::string> notes = {{"a.md", "# a\n"}, {"Plans/b.md", "# b, longer\n"}};
  for (const auto& [name, text] : notes) document(name, text);
  const fs::path refused = document("not utf-8.md", "# \xFF\n");
  once_settled(status_of(refused));
  auto listed = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"mentioning", Json{"/x"}}});
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  // Taking the reads hands them over and leaves nothing behind, as the second take at the end
  // shows. Neither note mentions "/x", so what is kept covers the notes that were read, not just
  // those that were listed.
  const KeptReads kept = last_reads(ctx.states())->take();
  EXPECT_EQ(kept.size(), notes.size());  // the text the reader refuses is not kept
  for (const auto& [name, text] : notes) EXPECT_EQ(kept.find(status_of(library / name)), revision_for_bytes(text)) << name;
  EXPECT_EQ(last_reads(ctx.states())->take().size(), 0u);
}

// Folders of many notes are read by a few threads: the listing is the same
// as one read note by note, saved conversations still stay out, and what
// every thread read is kept.
TEST_F(TransferCommands, InventoryMentioningOfManyNotesListsWhatOneByOneWould) {
  const std::string moved = (library / "Plans -- Folder").string();
  std::set<std::string> mentioning;
  fs::path last;
  for (const std::string folder : {"Many", "Many/Sub"})
    for (int i = 0; i < 100; ++i) {
      const std::string name = folder + "/note " + std::to_string(i) + ".md";
      // Every third note mentions the folder: 0, 3 and so on to 99, which is 34 in each folder and
      // 68 in all.
      const bool mentions = i % 3 == 0;
      last = document(name, mentions ? "See " + moved + "/x.md.\n" : "# note " + std::to_string(i) + "\n");
      if (mentions) mentioning.insert((library / name).string());
    }
  document("Many/chat.md", "---\nx: 1\n---\n# Conversation\n\n<!-- velmar-conversation/v1 -->\n");
  once_settled(status_of(last));
  auto listed = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}, {"mentioning", Json{moved}}});
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  // Compares as sets first, so that a note missing or too many is told apart from a wrong order,
  // which is checked next.
  EXPECT_EQ(listed->get<std::set<std::string>>(), mentioning);
  // In the listing's own order, as the plain listing gives it.
  auto all = call("list_transfer_markdown_inventory_v1", {{"rootPath", library.string()}});
  ASSERT_TRUE(all.ok()) << all.error().dump();
  std::vector<std::string> expected;
  for (const std::string& path : all->get<std::vector<std::string>>())
    if (mentioning.contains(path)) expected.push_back(path);
  EXPECT_EQ(listed->get<std::vector<std::string>>(), expected);
  // Two folders of a hundred notes, whether they mention the path or not. Results lost when the
  // threads' work is brought together would lower this number.
  EXPECT_EQ(last_reads(ctx.states())->take().size(), 200u);  // not the conversation
}

TEST_F(TransferCommands, InventoryDepthIsBounded) {
  fs::path deep = world.granted() / "Deep";
  // Deep itself counts as the first level, and the loop adds 63 more, so ok.md lies in the 64th,
  // the last that is allowed.
  for (int level = 1; level < 64; ++level) deep /= "d";
  fs::create_directories(deep);
  write_file(deep / "ok.md", "# 64 levels down\n");
  auto listed = call("list_transfer_markdown_inventory_v1", {{"rootPath", (world.granted() / "Deep").string()}});
  ASSERT_TRUE(listed.ok()) << listed.error().dump();
  EXPECT_EQ(listed->size(), 1u);
  fs::create_directories(deep / "e");
  // The folder e is the 65th level and holds no Markdown. The refusal thus comes from the depth
  // alone, and the whole listing fails instead of leaving out what lies below.
  write_file(deep / "e" / "too-deep.txt", "x");
  EXPECT_EQ(failure_text(call("list_transfer_markdown_inventory_v1", {{"rootPath", (world.granted() / "Deep").string()}})),
            "transfer Markdown inventories are limited to 64 directory levels");
}

TEST_F(TransferCommands, PickersShowTheirDialogAndGrantOnlyWhatWasChosen) {
  struct Case {
    const char* command;
    FileDialogRequest::Action action;
    const char* title;
    const char* suggested;
    const char* role;
  };
  const Case cases[] = {
      {"pick_transfer_export_destination_grant", FileDialogRequest::Action::SaveFile, "Export all Velmar data",
       "Velmar Transfer.velmar", "backup_destination"},
      {"pick_transfer_archive_grant", FileDialogRequest::Action::OpenFile, "Import Velmar data", "", "backup_destination"},
      {"pick_transfer_import_parent_grant", FileDialogRequest::Action::ChooseFolder, "Choose where to import Velmar data", "",
       "transfer_destination"},
  };
  const fs::path chosen = world.dir / "outside";
  auto grant_count = [this] { return registry->snapshot()->grants.size(); };
  for (const Case& c : cases) {
    // With no answer set the dialog counts as cancelled. The command then succeeds with null,
    // which is not an error, and the number of grants must not move.
    dialogs->answer.reset();
    const std::size_t before = grant_count();
    auto cancelled = call(c.command, Json::object());
    ASSERT_TRUE(cancelled.ok()) << c.command;
    EXPECT_TRUE(cancelled->is_null());
    ASSERT_FALSE(dialogs->asked.empty());
    // The last request is the one looked at, since the list of dialogs asked for grows over all
    // the rounds.
    EXPECT_EQ(dialogs->asked.back().action, c.action);
    EXPECT_EQ(dialogs->asked.back().title, c.title);
    EXPECT_EQ(dialogs->asked.back().suggested_name, c.suggested);
    // The two pickers for files offer the archive extension alone, without a dot; the one for a
    // folder has nothing to filter.
    EXPECT_EQ(dialogs->asked.back().filter_extensions,
              c.action == FileDialogRequest::Action::ChooseFolder ? std::vector<std::string>{} : std::vector<std::string>{"velmar"});
    EXPECT_EQ(grant_count(), before);
    dialogs->answer = chosen;
    auto picked = call(c.command, Json::object());
    ASSERT_TRUE(picked.ok()) << picked.error().dump();
    EXPECT_EQ((*picked)["role"], c.role);
    EXPECT_EQ((*picked)["path"], chosen.string());
  }
}

}  // namespace

}  // namespace velmar::test
