// The archive's app state at the places an import makes: paths follow the
// longest mapped source, only what the archive declares survives, and the
// question before an import counts what becomes a placeholder.
#include <gtest/gtest.h>

#include "transfer/imported_state.hpp"
#include "transfer/path_mapping.hpp"

namespace velmar::test {

namespace {

using transfer::PathMapping;

// Two digests of 64 characters that differ, so the two documents in manifest() get different
// archive paths as well as different hashes. These tests only rewrite paths and state and read no
// document bytes, so the digests match no real content.
const std::string kSha(64, 'a');
const std::string kSha2(64, 'b');

// Source path, relative path and archive path are all built from the two arguments, so they agree:
// "Plan.md" gives "/home/a/Notes/Plan.md" and "documents/aaa….md". The folder and "root-001" are
// fixed here and must stay equal to the root that manifest() declares.
transfer::TransferDocument doc(const std::string& relative, const std::string& sha = kSha) {
  return {"/home/a/Notes/" + relative, "root-001", relative, "documents/" + sha + ".md", 5, sha};
}

// The smallest archive the tests start from: one root, one document directly in it and one in a
// subfolder. It has no hierarchy and no placeholders; each test adds what it needs to its own
// copy.
transfer::TransferManifest manifest() {
  transfer::TransferManifest m;
  m.roots = {{"root-001", "/home/a/Notes", "Notes"}};
  m.documents = {doc("Plan.md"), doc("W -- Project/Todo.md", kSha2)};
  return m;
}

// Title and resource id follow from the id, so "g1" gives "g1" and "r-g1", which is how the
// expected state below spells them. `original` is where the link pointed, and `document` is the
// source path of the note that holds the link; both are paths from before the import.
transfer::TransferGhost ghost(const char* id, transfer::TransferGhostKind kind, const char* original, const char* document) {
  transfer::TransferGhost g;
  g.id = id;
  g.kind = kind;
  g.original_path = original;
  g.title = id;
  g.resource_id = std::string("r-") + id;
  g.document_source_path = document;
  return g;
}

TEST(PathMappings, MapByTheLongestSourceThatHoldsThePath) {
  struct Case {
    const char* what;
    // Sources are added in the order written. One case puts the deeper source first, to show that
    // length decides and not order.
    std::vector<std::pair<std::string, std::string>> sources;
    std::string path;
    // nullopt means that no source holds the path.
    std::optional<std::string> expected;
  };
  // A source matches only at a folder boundary: "/a/b" begins "/a/bc/d.md" as text but does not
  // hold it. Drive and share paths compare without regard to case, yet the rest keeps its own
  // spelling, as in "/x/Notes/n.md". The sharp s takes two bytes in lower case and three as a
  // capital, so cutting the rest at the source's byte length would land in the wrong place.
  const Case cases[] = {
      {"under the shorter source", {{"/a", "/x"}, {"/a/b", "/y"}}, "/a/c.md", "/x/c.md"},
      {"under the longer source", {{"/a", "/x"}, {"/a/b", "/y"}}, "/a/b/c.md", "/y/c.md"},
      {"outside every source", {{"/a", "/x"}}, "/z", std::nullopt},
      {"a path that is a source", {{"/a/b", "/y"}}, "/a/b", "/y"},
      {"a sibling that only begins with a source's name", {{"/a/b", "/y"}}, "/a/bc/d.md", std::nullopt},
      {"everything under the root folder", {{"/", "/r"}, {"/a", "/x"}}, "/b/c.md", "/r/b/c.md"},
      {"the deeper source, whichever came first", {{"/a/b/c", "/deep"}, {"/a", "/x"}}, "/a/b/c/d.md", "/deep/d.md"},
      {"a drive path in other letter case", {{"C:\\Users\\A", "/x"}}, "c:/users/a/Notes/n.md", "/x/Notes/n.md"},
      {"a drive root", {{"D:/", "/d"}}, "d:/Work/w.md", "/d/Work/w.md"},
      {"a network share in other letter case", {{"//Server/Share", "/s"}}, "//server/share/n.md", "/s/n.md"},
      {"a drive path whose letters change length in lower case", {{"c:/users/\xC3\x9F", "/x"}}, "C:/Users/\xE1\xBA\x9E/a.md",
       "/x/a.md"},
      {"a drive path the other way round", {{"C:/Users/\xE1\xBA\x9E", "/x"}}, "c:/users/\xC3\x9F/a.md", "/x/a.md"},
      {"a trailing slash on the path", {{"/a", "/x"}}, "/a/b/", "/x/b"},
      {"slashes doubled inside the path", {{"/a", "/x"}}, "/a//b.md", "/x/b.md"},
      {"a POSIX path in other letter case", {{"/a", "/x"}}, "/A/b.md", std::nullopt},
      {"an empty path", {{"/a", "/x"}}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathMapping mapping;
    // Every source must be accepted before the lookup means anything. A failed ASSERT ends the
    // whole test, while the EXPECT below lets the later cases run.
    for (const auto& [source, destination] : c.sources) ASSERT_TRUE(mapping.add(source, destination).ok());
    EXPECT_EQ(mapping.map(c.path), c.expected);
  }
}

TEST(PathMappings, RefuseOneSourceWithTwoDestinations) {
  PathMapping mapping;
  ASSERT_TRUE(mapping.add("/a", "/x").ok());
  // The trailing slash does not make a new source: "/a/" is "/a" again, and repeating a source
  // with the same destination is accepted. Only a different destination conflicts.
  EXPECT_TRUE(mapping.add("/a/", "/x").ok());
  EXPECT_EQ(mapping.add("/a", "/other").error().message, "Transfer source has conflicting destinations: /a");
  // An empty source is refused when added, just as an empty path maps to nothing.
  EXPECT_FALSE(mapping.add("", "/x").ok());
}

// Lying under the root is not enough to survive: "Undeclared.md", "photo.png" and the "Empty"
// folder all sit in "/home/a/Notes", but the archive does not declare them, so they go just as the
// "/outside" paths do.
TEST(ImportedState, MovesTheStateToTheNewPlacesAndKeepsOnlyWhatTheArchiveDeclares) {
  transfer::TransferManifest m = manifest();
  m.hierarchy = {{transfer::TransferHierarchyKind::Project, "w", "root-001", "W -- Project", std::nullopt}};
  // g1 pointed at Plan.md, which the archive carries, so its placeholder gains a replacementPath.
  // g2 pointed at a tool outside the archive and gets none.
  m.ghosts = {ghost("g1", transfer::TransferGhostKind::File, "/home/a/Notes/Plan.md", "/home/a/Notes/W -- Project/Todo.md"),
              ghost("g2", transfer::TransferGhostKind::App, "/usr/bin/tool", "/home/a/Notes/Plan.md")};
  // Nearly every path-holding member mixes a declared path with one that must go, so both keeping
  // and dropping are seen in each shape: lists, map keys, map values, objects in lists and the
  // nested tree. "pinnedFiles" also names Plan.md twice, and comes out with it once.
  const Json state = Json::parse(R"({"schemaVersion": 2, "data": {
    "theme": "dark",
    "projectLayout": {"version": 1, "migrationStatus": "organized", "projects": [], "fileGroups": [], "activeProjectIds": [],
      "disconnectedGroups": [{"id": "g", "folderPath": "/home/a/Notes/W -- Project",
                              "filePaths": ["/home/a/Notes/W -- Project/Todo.md", "/outside/Y.md"]},
                             {"id": "h", "folderPath": "/home/a/Notes/Undeclared"}]},
    "fileGroups": [{"id": "h", "folderPath": "/home/a/Notes/Undeclared"}],
    "activeFile": "/home/a/Notes/Plan.md",
    "currentFolder": "/outside",
    "homeFolder": "/home/a/Notes",
    "pinnedFiles": ["/home/a/Notes/Plan.md", "/home/a/Notes/Undeclared.md", "/outside/X.md", "/home/a/Notes/Plan.md"],
    "backupFolder": "/home/a/Backups",
    "lastBackupTime": "2026-01-01T00:00:00.000Z",
    "backupSchedule": {"enabled": true, "frequency": "weekly"},
    "fileTree": [{"type": "folder", "path": "/home/a/Notes", "name": "Notes", "entryToken": "t", "children": [
      {"type": "file", "path": "/home/a/Notes/Plan.md", "name": "Plan.md", "entryToken": "t"},
      {"type": "file", "path": "/home/a/Notes/photo.png", "name": "photo.png"},
      {"type": "folder", "path": "/home/a/Notes/Empty", "name": "Empty", "children": []}]}],
    "favoritesByScope": {"__all__": ["/home/a/Notes/Plan.md", "/outside/X.md"], "project:w": ["/home/a/Notes/W -- Project/Todo.md"]},
    "folderColors": {"/home/a/Notes/W -- Project": "#ff0000", "/home/a/Notes/Empty": "#00ff00", "/outside": "#0000ff"},
    "autoLoadFileLinks": [{"key": "https://a.example", "filePath": "/home/a/Notes/Plan.md"}, {"key": "https://b.example", "filePath": "/outside/X.md"}],
    "sidebarLastFiles": {"next": "/home/a/Notes/Plan.md", "recent": "/outside/X.md"},
    "collectionLastFiles": {"project:w": "/home/a/Notes/W -- Project/Todo.md", "group:g": "/home/a/Notes/Undeclared.md"},
    "boards": [{"id": "board-default", "columns": [{"id": "c", "filePaths": ["/home/a/Notes/Plan.md", "/outside/X.md"],
      "taskRefs": [{"filePath": "/outside/X.md", "taskId": "t"}], "cardOrder": [{"filePath": "/home/a/Notes/Plan.md", "kind": "file"}]}]}],
    "weeklyPlannerData": {"2026-W01": [{"filePaths": ["/home/a/Notes/Plan.md", "/outside/X.md"],
      "plannerTasks": [{"filePath": "/home/a/Notes/W -- Project/Todo.md", "id": "t1"}, {"filePath": "/outside/X.md", "id": "t2"}]}]},
    "inboxSnoozes": {"/home/a/Notes/Plan.md": 5, "/outside/X.md": 6},
    "fileAlarms": {"version": 1, "alarms": {"/home/a/Notes/Plan.md": [1], "/outside/X.md": [2]}}
  }})");
  auto out = transfer::imported_app_state(state, m, "/new/Velmar Import");
  ASSERT_TRUE(out.ok()) << out.error().text();
  const std::string root = "/new/Velmar Import/Notes";
  // "@" stands for the root's new place. An undeclared folderPath becomes an empty string inside
  // projectLayout, but the member disappears from the top-level fileGroups. Backups come out
  // switched off, with folder and last time null and the frequency kept. Tree entries lose their
  // entryToken. In resourceGhosts, originalPath keeps the old place while the other two paths are
  // moved.
  const Json expected = Json::parse(R"({"schemaVersion": 2, "data": {
    "theme": "dark",
    "projectLayout": {"version": 1, "migrationStatus": "organized", "projects": [], "fileGroups": [], "activeProjectIds": [],
      "disconnectedGroups": [{"id": "g", "folderPath": "@/W -- Project", "filePaths": ["@/W -- Project/Todo.md"]},
                             {"id": "h", "folderPath": ""}]},
    "fileGroups": [{"id": "h"}],
    "activeFile": "@/Plan.md",
    "currentFolder": null,
    "homeFolder": "@",
    "pinnedFiles": ["@/Plan.md"],
    "backupFolder": null,
    "lastBackupTime": null,
    "backupSchedule": {"enabled": false, "frequency": "weekly"},
    "fileTree": [{"type": "folder", "path": "@", "name": "Notes", "children": [
      {"type": "file", "path": "@/Plan.md", "name": "Plan.md"}]}],
    "favoritesByScope": {"__all__": ["@/Plan.md"], "project:w": ["@/W -- Project/Todo.md"]},
    "folderColors": {"@/W -- Project": "#ff0000"},
    "autoLoadFileLinks": [{"key": "https://a.example", "filePath": "@/Plan.md"}],
    "sidebarLastFiles": {"next": "@/Plan.md"},
    "collectionLastFiles": {"project:w": "@/W -- Project/Todo.md"},
    "boards": [{"id": "board-default", "columns": [{"id": "c", "filePaths": ["@/Plan.md"], "taskRefs": [],
      "cardOrder": [{"filePath": "@/Plan.md", "kind": "file"}]}]}],
    "weeklyPlannerData": {"2026-W01": [{"filePaths": ["@/Plan.md"], "plannerTasks": [{"filePath": "@/W -- Project/Todo.md", "id": "t1"}]}]},
    "inboxSnoozes": {"@/Plan.md": 5},
    "fileAlarms": {"version": 1, "alarms": {"@/Plan.md": [1]}},
    "resourceGhosts": [
      {"id": "g1", "documentPath": "@/W -- Project/Todo.md", "resourceId": "r-g1", "originalPath": "/home/a/Notes/Plan.md",
       "kind": "file", "title": "g1", "reason": "excluded_from_transfer", "replacementPath": "@/Plan.md"},
      {"id": "g2", "documentPath": "@/Plan.md", "resourceId": "r-g2", "originalPath": "/usr/bin/tool",
       "kind": "app", "title": "g2", "reason": "excluded_from_transfer"}]
  }})");
  // The replacement works on the dumped text, so it reaches keys as well as values: "@/Plan.md"
  // becomes "/new/Velmar Import/Notes/Plan.md". No other "@" may appear in the expected state.
  std::string text = expected.dump();
  // Each pass searches again from the start, so the loop ends only because `root` itself holds no
  // "@".
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
  // Parsing and dumping again gives both sides the same indentation, and a mismatch then shows as
  // differing lines.
  EXPECT_EQ(out->dump(2), Json::parse(text).dump(2));
}

// Each of these refuses the whole import with an error naming the path, rather than dropping the
// entry that does not fit.
TEST(ImportedState, RefusesAnArchiveWhoseSourcesCannotAllBeMoved) {
  struct Case {
    const char* what;
    std::function<void(transfer::TransferManifest&)> change;
    std::string message;
  };
  // In the first case Plan.md already goes to its place under "Notes", and the second root would
  // send the same source elsewhere. In the second, Gone.md lies under the root but is no declared
  // document; the outside path "/x" is not what fails, since a placeholder's original may lie
  // anywhere.
  const Case cases[] = {
      {"a document that is also a root with another place",
       [](auto& m) { m.roots.push_back({"root-002", "/home/a/Notes/Plan.md", "Other"}); },
       "Transfer source has conflicting destinations: /home/a/Notes/Plan.md"},
      {"a placeholder on a document the archive lacks",
       [](auto& m) { m.ghosts = {ghost("g", transfer::TransferGhostKind::App, "/x", "/home/a/Notes/Gone.md")}; },
       "Transfer path is not declared by the archive: /home/a/Notes/Gone.md"},
      {"a document without a root", [](auto& m) { m.documents[0].root_id.reset(); },
       "Transfer document has no source root: /home/a/Notes/Plan.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manifest for each case, because `change` edits it in place and one case's damage
    // must not reach the next.
    transfer::TransferManifest m = manifest();
    c.change(m);
    // The state is empty, so the failure can only come from the manifest.
    auto out = transfer::imported_app_state(Json{{"schemaVersion", 2}, {"data", Json::object()}}, m, "/new/I");
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, c.message);
  }
}

TEST(ImportedState, HomeIsTheImportFolderOnlyWhenTheArchiveDeclaresIt) {
  transfer::TransferManifest m = manifest();
  // The lambda holds `m` by reference, so the second call sees the cleared documents. It uses
  // EXPECT because a failed ASSERT returns no value, which a lambda returning Json cannot do. A
  // failed import yields null, the very answer the second call expects, so only the EXPECT_TRUE
  // tells the two apart.
  auto home = [&] {
    auto out = transfer::imported_app_state(Json{{"schemaVersion", 1}, {"data", Json::object()}}, m, "/new/I");
    EXPECT_TRUE(out.ok());
    return out.ok() ? (*out)["data"]["homeFolder"] : Json();
  };
  EXPECT_EQ(home(), "/new/I/Notes");
  // The root stays in the manifest. With no document or hierarchy entry left beneath it, home
  // becomes null all the same.
  m.documents.clear();
  EXPECT_EQ(home(), nullptr);
}

// A placeholder names its document and its link as the manifest's checks
// compare source paths: a drive path in other letter case is the same one.
TEST(ImportedState, PlaceholdersFindTheirDocumentsAsTheChecksCompareSourcePaths) {
  transfer::TransferManifest m;
  m.roots = {{"root-001", "C:/Users/A/Notes", "Notes"}};
  m.documents = {{"C:/Users/A/Notes/Plan.md", "root-001", "Plan.md", "documents/" + kSha + ".md", 5, kSha},
                 {"C:/Users/A/Notes/Todo.md", "root-001", "Todo.md", "documents/" + kSha2 + ".md", 5, kSha2}};
  // Both paths differ from the documents' only in the case of the drive and folders. The results
  // below carry the archive's spelling, "Notes", and not the placeholder's "notes".
  m.ghosts = {ghost("g", transfer::TransferGhostKind::File, "c:/users/a/notes/Todo.md", "c:/users/a/notes/Plan.md")};
  auto out = transfer::imported_app_state(Json{{"schemaVersion", 2}, {"data", Json::object()}}, m, "/new/I");
  ASSERT_TRUE(out.ok()) << out.error().text();
  const Json& placeholder = (*out)["data"]["resourceGhosts"][0];
  EXPECT_EQ(placeholder["documentPath"], "/new/I/Notes/Plan.md");
  EXPECT_EQ(placeholder["replacementPath"], "/new/I/Notes/Todo.md");
  // The question before the import says the same of that link.
  const transfer::ImportQuestionCounts counts = transfer::import_question_counts(m);
  EXPECT_EQ(counts.reconnecting, 1u);
  EXPECT_EQ(counts.placeholders, 0u);
}

// An entry that is null stands for nothing: it goes, as an entry whose path
// goes does, and a path-holding member that is null goes with it.
TEST(ImportedState, NullEntriesGoWithTheirMembers) {
  // Nulls stand at several depths: as list entries, as the member "links" and as the whole of
  // projectLayout and fileAlarms. A list left with nothing stays as an empty list, while a null
  // member loses its key.
  const Json state = Json::parse(R"({"schemaVersion": 1, "data": {
    "fileTree": [null], "projects": [null, {"id": "p", "links": null}], "fileGroups": [null],
    "boards": [null, {"id": "b", "columns": [null]}], "plannerAssignments": [null],
    "weeklyPlannerData": {"2026-W01": [null]}, "pinnedNotes": [null],
    "projectLayout": null, "fileAlarms": null
  }})");
  auto out = transfer::imported_app_state(state, manifest(), "/new/I");
  ASSERT_TRUE(out.ok()) << out.error().text();
  const Json expected = Json::parse(R"({
    "fileTree": [], "projects": [{"id": "p"}], "fileGroups": [],
    "boards": [{"id": "b", "columns": []}], "plannerAssignments": [],
    "weeklyPlannerData": {"2026-W01": []}, "pinnedNotes": []
  })");
  Json kept = (*out)["data"];
  // The import writes these keys even though the given state has none of them. They are erased
  // from the copy so that only what became of the input is compared; a further key written by
  // every import would have to join this list.
  for (const char* added : {"activeFile", "currentFolder", "homeFolder", "resourceGhosts", "backupFolder", "lastBackupTime",
                            "backupSchedule"})
    kept.erase(added);
  EXPECT_EQ(kept.dump(), expected.dump());
}

// Someone else's archive may carry what looks like a Skool sign-in: none of
// it reaches the state the import writes, wherever it sits.
TEST(ImportedState, LeavesOutCredentialShapedSkoolMembers) {
  const Json state = Json::parse(R"({"schemaVersion": 2, "skoolPassword": "p", "note": "kept", "data": {
    "skoolAuthToken": "a", "skool_session_cookie": "c", "S\u212AOOL-Token": "k", "skoolCommunityId": "c1",
    "skoolCommunities": [{"id": "c1", "name": "C", "cookie": "k", "Session-Id": "s", "aws-waf-token": "w"}],
    "skool": {"client-id": "x", "url": "https://skool.example"},
    "socialsDraft": {"token": "not a Skool one"}
  }})");
  auto out = transfer::imported_app_state(state, manifest(), "/new/I");
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_FALSE(out->contains("skoolPassword"));
  EXPECT_EQ((*out)["note"], "kept");
  const Json& data = (*out)["data"];
  for (const char* gone : {"skoolAuthToken", "skool_session_cookie", "S\u212AOOL-Token"}) EXPECT_FALSE(data.contains(gone)) << gone;
  // The name alone does not condemn a member: an id that begins with "skool" stays, because
  // nothing in it looks like a credential.
  EXPECT_EQ(data["skoolCommunityId"], "c1");
  // Inside a Skool member, plain names such as "cookie" go too, though they do not mention Skool
  // themselves. The "token" in socialsDraft stays because nothing around it is Skool's.
  EXPECT_EQ(data["skoolCommunities"].dump(), R"([{"id":"c1","name":"C"}])");
  EXPECT_EQ(data["skool"].dump(), R"({"url":"https://skool.example"})");
  EXPECT_EQ(data["socialsDraft"].dump(), R"({"token":"not a Skool one"})");
}

TEST(ImportQuestion, CountsPlaceholdersAndReconnectingLinks) {
  transfer::TransferManifest m = manifest();
  // g1 and g3 point at the same document, but only the File link reconnects; the Folder one stays
  // a placeholder, as does g2, whose target is outside the archive. Three links thus split into
  // one and two.
  m.ghosts = {ghost("g1", transfer::TransferGhostKind::File, "/home/a/Notes/Plan.md", "/home/a/Notes/W -- Project/Todo.md"),
              ghost("g2", transfer::TransferGhostKind::App, "/usr/bin/tool", "/home/a/Notes/Plan.md"),
              ghost("g3", transfer::TransferGhostKind::Folder, "/home/a/Notes/Plan.md", "/home/a/Notes/Plan.md")};
  const transfer::ImportQuestionCounts counts = transfer::import_question_counts(m);
  EXPECT_EQ(counts.documents, 2u);
  EXPECT_EQ(counts.reconnecting, 1u);
  EXPECT_EQ(counts.placeholders, 2u);
}

}  // namespace

}  // namespace velmar::test
