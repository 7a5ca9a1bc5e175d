// Export and import end to end through the commands: our archives open in
// the ZIP readers of other people (Info-ZIP, Python, libarchive), an
// archive written by `zip` is inspected like ours, and an import into an
// empty configuration restores documents, layout and app state.
#include <algorithm>
#include <mutex>
#include <set>

#include "fs/fs_step.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

std::string layout_state(const fs::path& library) {
  const std::string home = library.string();
  Json layout = {{"version", 1},
                 {"migrationStatus", "organized"},
                 {"projects", Json::array({{{"id", "p-1"}, {"folderPath", home + "/Garden -- Project"}}})},
                 {"fileGroups", Json::array({{{"id", "g-1"}, {"folderPath", home + "/Garden -- Project/Beds -- Group"},
                                              {"projectId", "p-1"}}})},
                 {"disconnectedGroups", Json::array({{{"id", "g-2"}, {"folderPath", home + "/Loose -- Folder"}}})}};
  return Json{{"schemaVersion", 2},
              {"data",
               // Not in sorted order: the import writes the keys back where they were.
               {{"theme", "dark"},
                {"homeFolder", home},
                {"projectLayout", layout},
                {"trustedApps", Json::array({{{"bundleId", "their.app.desktop"}, {"name", "Theirs"}}})},
                {"externalBrowser", "their-browser.desktop"}}}}
      .dump();
}

void marker(const fs::path& dir, const char* file, const char* kind, const char* id) {
  fs::create_directories(dir);
  write_file(dir / file, Json{{"schemaVersion", 1}, {"kind", kind}, {"id", id}}.dump(2) + "\n");
}

class RoundTrip : public TransferWorld {
 protected:
  // An organized library: a Project with a Group, a disconnected Group, two
  // documents with the same bytes, a document with a resource folder that
  // holds a saved conversation, and a name outside ASCII.
  std::vector<fs::path> organized_library() {
    marker(library / "Garden -- Project", ".velmar-project.json", "project", "p-1");
    marker(library / "Garden -- Project/Beds -- Group", ".velmar-group.json", "group", "g-1");
    marker(library / "Loose -- Folder", ".velmar-group.json", "group", "g-2");
    std::vector<fs::path> docs{
        document("Garden -- Project/Plan.md", "# Plan\n\nTomatoes.\n"),
        document("Garden -- Project/Beds -- Group/North.md", "# Same\n"),
        document("Loose -- Folder/Copy.md", "# Same\n"),
        document("Café notes.markdown", "# Café ☕\n"),
    };
    fs::create_directories(library / "Café notes" / "Conversations");
    write_file(library / "Café notes" / ".velmar-resources", "velmar-resource-folder/v1\n");
    write_file(library / "Café notes" / "Conversations" / "chat.md",
               "# Conversation\n\n<!-- velmar-conversation/v1 -->\nprivate words\n");
    write_file(library / "Garden -- Project" / "photo.png", "not markdown");
    return docs;
  }

  static std::string archived_state(const fs::path& archive) {
    return run_output("unzip -p " + shell_quoted(archive) + " state/appstate.json");
  }

  // The archive's app state with the library moved into the import's folder.
  std::string moved_state(const fs::path& archive, const Json& inspected) {
    std::string state = archived_state(archive);
    const std::string old_home = library.string();
    const std::string new_home = (imports / inspected["suggestedFolderName"].get<std::string>() / "Library").string();
    for (std::size_t at; (at = state.find(old_home)) != std::string::npos;) state.replace(at, old_home.size(), new_home);
    return state;
  }

  Json exported(const std::string& name, const std::vector<fs::path>& docs) {
    auto answer = call("export_transfer_archive_v1", export_payload(name, layout_state(library), docs));
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error().dump());
    return answer.ok() ? *answer : Json();
  }
};

TEST_F(RoundTrip, ExportedArchiveOpensInEveryReaderWithTheDocumentsByteForByte) {
  const auto docs = organized_library();
  Json receipt = exported("All.velmar", docs);
  ASSERT_FALSE(receipt.is_null());
  const fs::path archive = archives / "All.velmar";
  EXPECT_EQ(receipt["destination"], archive.string());
  EXPECT_EQ(receipt["documentCount"], 4);
  EXPECT_EQ(receipt["archiveRevision"], revision_for_bytes(read_file(archive)));

  int status = -1;
  run_output("unzip -tq " + shell_quoted(archive) + " 2>&1", &status);
  EXPECT_EQ(status, 0);
  // Every entry Deflated, dated 1980-01-01 00:00, mode 0600, with a ZIP64
  // field; the manifest last; identical documents stored once; the saved
  // conversation nowhere.
  const std::string python = run_output(
      "python3 -c \"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, i.date_time, oct(i.external_attr>>16), "
      "i.extract_version, len(i.extra))\" " + shell_quoted(archive) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << python;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < python.size();) {
    const std::size_t end = python.find('\n', at);
    lines.push_back(python.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << python;  // three distinct documents, the app state, the manifest
  for (const std::string& line : lines)
    EXPECT_NE(line.find(" 8 (1980, 1, 1, 0, 0, 0) 0o100600 45 28"), std::string::npos) << line;
  EXPECT_TRUE(lines[3].starts_with("state/appstate.json "));
  EXPECT_TRUE(lines[4].starts_with("manifest.json "));
  EXPECT_EQ(python.find("private words"), std::string::npos);

  const fs::path out = world.dir / "bsdtar";
  fs::create_directories(out);
  run_output("bsdtar -xf " + shell_quoted(archive) + " -C " + shell_quoted(out) + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  for (const fs::path& d : docs) {
    const std::string bytes = read_file(d);
    EXPECT_EQ(read_file(out / "documents" / (revision_for_bytes(bytes) + ".md")), bytes) << d;
  }
  EXPECT_EQ(read_file(out / "state/appstate.json"), layout_state(library));
  const Json manifest = Json::parse(read_file(out / "manifest.json"));
  EXPECT_EQ(manifest["hierarchy"].size(), 3u);
  EXPECT_EQ(manifest["companions"][0]["relativeDirectory"], "Café notes");
  for (const Json& d : manifest["documents"]) EXPECT_EQ(d["relativePath"].get<std::string>().find("Conversations"), std::string::npos);
  // Nothing of the read-back stays behind in the private cache folder.
  const fs::path snapshots = cache / "velmar" / "tmp";
  EXPECT_TRUE(!fs::exists(snapshots) || names_in(snapshots).empty());
}

TEST_F(RoundTrip, ArchiveWrittenByZipFromTheSameFilesIsInspected) {
  ASSERT_FALSE(exported("Ours.velmar", organized_library()).is_null());
  const fs::path tree = world.dir / "tree";
  fs::create_directories(tree);
  int status = -1;
  run_output("unzip -q " + shell_quoted(archives / "Ours.velmar") + " -d " + shell_quoted(tree), &status);
  ASSERT_EQ(status, 0);
  // -D: no folder entries, which a transfer archive never holds.
  run_output("cd " + shell_quoted(tree) + " && zip -q -r -D " + shell_quoted(archives / "Theirs.velmar") +
                 " documents state manifest.json", &status);
  ASSERT_EQ(status, 0);
  auto ours = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Ours.velmar").string()}});
  auto theirs = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Theirs.velmar").string()}});
  ASSERT_TRUE(ours.ok()) << ours.error().dump();
  ASSERT_TRUE(theirs.ok()) << theirs.error().dump();
  for (const char* same : {"documentCount", "placeholderCount", "reconnectingCount", "appStateLayoutText"})
    EXPECT_EQ((*theirs)[same], (*ours)[same]) << same;
  EXPECT_EQ((*theirs)["archiveRevision"], revision_for_bytes(read_file(archives / "Theirs.velmar")));
  EXPECT_EQ((*theirs)["suggestedFolderName"],
            "Velmar Import " + (*theirs)["archiveRevision"].get<std::string>().substr(0, 12));
}

TEST_F(RoundTrip, ImportIntoAnEmptyConfigurationRestoresDocumentsLayoutAndAppState) {
  const auto docs = organized_library();
  ASSERT_FALSE(exported("Move.velmar", docs).is_null());
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Move.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  // The page is given the state's version and layout, not its file tree.
  const auto archived = nlohmann::json::parse(archived_state(archives / "Move.velmar"));
  EXPECT_EQ(nlohmann::json::parse((*inspected)["appStateLayoutText"].get<std::string>()),
            (nlohmann::json{{"schemaVersion", archived["schemaVersion"]},
                            {"data", {{"projectLayout", archived["data"]["projectLayout"]}}}}));
  const std::string folder = (*inspected)["suggestedFolderName"];
  const fs::path destination = imports / folder;

  // The other machine: no app state yet.
  fs::remove(app_state);

  auto receipt = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Move.velmar").string()},
                                                    {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                    {"destinationParent", imports.string()}});
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  EXPECT_EQ((*receipt)["destinationRoot"], destination.string());
  EXPECT_TRUE((*receipt)["appStateRecoveryPath"].is_null());
  EXPECT_EQ((*receipt)["documentCount"], 4);
  EXPECT_EQ((*receipt)["restartRequired"], true);

  for (const fs::path& d : docs) EXPECT_EQ(read_file(destination / "Library" / fs::relative(d, library)), read_file(d)) << d;
  EXPECT_EQ(read_file(destination / "Library/Garden -- Project/.velmar-project.json"),
            "{\n  \"schemaVersion\": 1,\n  \"kind\": \"project\",\n  \"id\": \"p-1\"\n}\n");
  EXPECT_TRUE(fs::exists(destination / "Library/Garden -- Project/Beds -- Group/.velmar-group.json"));
  EXPECT_TRUE(fs::exists(destination / "Library/Loose -- Folder/.velmar-group.json"));
  EXPECT_EQ(read_file(destination / "Library/Café notes/.velmar-resources"), "velmar-resource-folder/v1\n");
  EXPECT_FALSE(fs::exists(destination / "Library/Café notes/Conversations"));
  EXPECT_FALSE(fs::exists(destination / "Library/Garden -- Project/photo.png"));
  // The archive's state pointed at the imported copy of the library, its
  // keys where they were; it trusts no outside application, picks no
  // handler, backs up nowhere and opens no file yet.
  Json expected = Json::parse(moved_state(archives / "Move.velmar", *inspected));
  Json& data = expected["data"];
  data["trustedApps"] = Json::array();
  data.erase("externalBrowser");
  data["activeFile"] = nullptr;
  data["currentFolder"] = nullptr;
  data["resourceGhosts"] = Json::array();
  data["backupFolder"] = nullptr;
  data["lastBackupTime"] = nullptr;
  data["backupSchedule"] = {{"enabled", false}};
  EXPECT_EQ(Json::parse(read_file(app_state)).dump(), expected.dump());
  EXPECT_EQ(names_in(imports), std::vector<std::string>{folder});

  // The folder is now a Home; the narrower grants are gone.
  EXPECT_TRUE(has_grant(destination, GrantRole::Home));
  EXPECT_FALSE(has_grant(destination, GrantRole::Workspace));
  EXPECT_FALSE(has_grant(imports, GrantRole::TransferDestination));

  // A second import of the same archive finds its folder taken.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, imports).ok());
  auto again = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Move.velmar").string()},
                                                  {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                  {"destinationParent", imports.string()}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error()["code"], "already_exists");
  EXPECT_EQ(names_in(imports), std::vector<std::string>{folder});
}

// The stage is flushed once, when all of it is written and before the rename
// publishes it, instead of file by file and folder by folder; the file
// system's other unwritten data is written out once, before the stage is.
TEST_F(RoundTrip, TheStagedImportIsFlushedOnceAfterItsLastWriteAndBeforeItIsPublished) {
  const auto docs = organized_library();
  ASSERT_FALSE(exported("Flush.velmar", docs).is_null());
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Flush.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  fs::remove(app_state);
  std::mutex lock;
  std::vector<std::string> steps;
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  set_fs_step_hook([&](std::string_view step) {
    std::lock_guard hold(lock);
    steps.emplace_back(step);
    return 0;
  });
  auto receipt = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Flush.velmar").string()},
                                                    {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                    {"destinationParent", imports.string()}});
  set_fs_step_hook(nullptr);
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  const auto at = [&](std::string_view step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
  const auto last = [&](std::string_view step) {
    return steps.rend() - std::find(steps.rbegin(), steps.rend(), step) - 1;
  };
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "Sync imported Markdown"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "Sync imported layout marker"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "Write out the imported Markdown's file system"), 1);
  const auto early = at("Write out the imported Markdown's file system");
  EXPECT_LT(early, at("Create imported hierarchy directory"));
  const auto flush = at("Sync imported Markdown");
  for (const char* write : {"Write imported Markdown", "Write imported layout marker", "Sync imported companion marker",
                            "Create imported hierarchy directory"})
    EXPECT_LT(last(write), flush) << write;
  EXPECT_LT(at("Sync directory"), steps.size()) << "the parent is flushed after the rename";
  EXPECT_GT(at("Sync directory"), flush);
  EXPECT_GT(at("Rename without replacement"), flush);
}

// The stage is a folder of our own: a resource marker already in it means
// the marker's creation went wrong, not that the user has one there.
TEST_F(RoundTrip, AResourceMarkerAlreadyInTheStageFailsItsCreateStep) {
  ASSERT_FALSE(exported("Marked.velmar", organized_library()).is_null());
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Marked.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  set_fs_step_hook([](std::string_view step) { return step == "Create imported companion marker" ? EEXIST : 0; });
  auto refused = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Marked.velmar").string()},
                                                    {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                    {"destinationParent", imports.string()}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["code"], "io_error");
  EXPECT_EQ(refused.error()["operation"], "Create imported companion marker");
  EXPECT_TRUE(names_in(imports).empty());
}

// Documents are written several at a time: every one arrives with its own
// bytes in its own folder, and when their writes, or the start of their
// write-back, fail, the failure of the first document in the manifest is the
// one reported and nothing is left; when the flush of the finished stage,
// or of the folder its rename publishes it in, fails, nothing is left either.
TEST_F(RoundTrip, ManyDocumentsImportWithTheirBytesAndTheFirstFailureInManifestOrderIsReported) {
  std::vector<fs::path> docs;
  for (int i = 0; i < 60; ++i)
    docs.push_back(document("F" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md", "# " + std::to_string(i) + "\n"));
  const std::string state = R"({"schemaVersion":1,"data":{}})";
  write_file(app_state, state);
  auto receipt = call("export_transfer_archive_v1", export_payload("Many.velmar", state, docs));
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Many.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  const Json first = manifest_of(archives / "Many.velmar")["documents"][0];
  const Json apply = {{"archivePath", (archives / "Many.velmar").string()},
                      {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                      {"destinationParent", imports.string()}};
  {
    struct HookReset {
      ~HookReset() { set_fs_step_hook(nullptr); }
    } reset;
    struct Case {
      const char* step;
      std::string path_end;  // of the failure's path; empty: the stage; "..": its parent
    };
    const std::string first_path = "/Library/" + first["relativePath"].get<std::string>();
    const Case cases[] = {{"Write imported Markdown", first_path},
                          {"Start write-back of imported Markdown", first_path},
                          {"Sync imported Markdown", ""},
                          {"Write out the imported Markdown's file system", ".."},
                          {"Sync directory", ".."}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.step);
      set_fs_step_hook([&](std::string_view step) { return step == c.step ? EIO : 0; });
      auto refused = call("apply_transfer_archive_v1", apply);
      set_fs_step_hook(nullptr);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error()["operation"], c.step);
      const std::string path = refused.error()["path"];
      if (c.path_end == "..") EXPECT_EQ(fs::path(path), imports) << path;
      else if (c.path_end.empty()) EXPECT_EQ(fs::path(path).parent_path(), imports) << path;  // the stage
      else EXPECT_TRUE(path.ends_with(c.path_end)) << path;
      EXPECT_TRUE(names_in(imports).empty());
      EXPECT_EQ(read_file(app_state), state);
      ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, imports).ok());
    }
  }
  // (A failed import withdraws the parent's grant, as a new pick would give it again.)
  // A file system that cannot start write-back early leaves it all to the flush.
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  set_fs_step_hook([](std::string_view step) { return step == "Start write-back of imported Markdown" ? ENOSYS : 0; });
  auto imported = call("apply_transfer_archive_v1", apply);
  set_fs_step_hook(nullptr);
  ASSERT_TRUE(imported.ok()) << imported.error().dump();
  const fs::path root = (*imported)["destinationRoot"].get<std::string>();
  for (int i = 0; i < 60; ++i)
    EXPECT_EQ(read_file(root / "Library" / ("F" + std::to_string(i % 7)) / ("n" + std::to_string(i) + ".md")),
              "# " + std::to_string(i) + "\n");
}

// The writers take a folder's documents a run at a time: a folder of more
// documents than one run holds, between folders of a few, arrives whole.
TEST_F(RoundTrip, AFolderOfManyDocumentsAmongSmallOnesArrivesWhole) {
  std::vector<fs::path> docs;
  const auto add = [&](const std::string& folder, int count) {
    for (int i = 0; i < count; ++i)
      docs.push_back(document(folder + "/n" + std::to_string(i) + ".md", "# " + folder + " " + std::to_string(i) + "\n"));
  };
  add("Before", 3);
  add("Big", 300);
  add("After", 2);
  const std::string state = R"({"schemaVersion":1,"data":{}})";
  write_file(app_state, state);
  auto receipt = call("export_transfer_archive_v1", export_payload("Big.velmar", state, docs));
  ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "Big.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  EXPECT_EQ((*inspected)["documentCount"], 305);
  auto imported = call("apply_transfer_archive_v1", {{"archivePath", (archives / "Big.velmar").string()},
                                                     {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                     {"destinationParent", imports.string()}});
  ASSERT_TRUE(imported.ok()) << imported.error().dump();
  const fs::path root = fs::path((*imported)["destinationRoot"].get<std::string>()) / "Library";
  for (const fs::path& d : docs) EXPECT_EQ(read_file(root / fs::relative(d, library)), read_file(d)) << d;
  EXPECT_EQ(names_in(root / "Big").size(), 300u);
}

TEST_F(RoundTrip, TheRecordedLayoutIsCheckedOnDiskBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string expected;
  };
  const fs::path project = library / "Garden -- Project";
  const Case cases[] = {
      {"marker with another id", [&] { marker(project, ".velmar-project.json", "project", "p-2"); },
       "Transfer hierarchy marker does not match authoritative app state"},
      {"marker with an extra key",
       [&] { write_file(project / ".velmar-project.json", R"({"schemaVersion":1,"kind":"project","id":"p-1","x":0})"); },
       "Transfer hierarchy marker is malformed"},
      {"marker too large", [&] { write_file(project / ".velmar-project.json", std::string(4097, ' ')); },
       "Transfer hierarchy marker is not a supported regular file"},
      {"group folder is a link",
       [&] {
         fs::rename(library / "Loose -- Folder", world.dir / "loose");
         fs::create_directory_symlink(world.dir / "loose", library / "Loose -- Folder");
       },
       "Transfer hierarchy entries must be real directories"},
  };
  for (const Case& c : cases) {
    fs::remove_all(library);
    fs::create_directories(library);
    fs::remove_all(world.dir / "loose");
    std::vector<fs::path> docs;
    for (const fs::path& d : organized_library())
      if (!fs::relative(d, library).string().starts_with("Loose")) docs.push_back(d);
    c.spoil();
    auto answer = call("export_transfer_archive_v1", export_payload("Layout.velmar", layout_state(library), docs));
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error().value("message", ""), c.expected) << c.name << answer.error().dump();
    EXPECT_TRUE(names_in(archives).empty()) << c.name;
  }
}

TEST_F(RoundTrip, AMarkdownFileOverSixtyFourMebibytesIsRefused) {
  const fs::path big = document("Big.md", "");
  fs::resize_file(big, 67108865);  // a sparse run of NUL bytes, valid UTF-8
  auto answer = call("export_transfer_archive_v1", export_payload("Big.velmar", R"({"schemaVersion":1,"data":{}})", {}));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error()["limit"], "Markdown files are limited to 67108864 bytes");
  EXPECT_TRUE(names_in(archives).empty());
}

}  // namespace

}  // namespace velmar::test
