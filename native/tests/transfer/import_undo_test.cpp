// What an import undoes when a step after publication fails: the published
// folder is removed only while it is the one published, the recovery copy
// goes with it, and a rollback of the app state touches only the state the
// import wrote.
#include <atomic>

#include "fs/fs_step.hpp"
#include "support/json_dump.hpp"
#include "transfer/held_inspection.hpp"
#include "transfer/import.hpp"
#include "transfer/inspection.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {

namespace {

const char* kBefore = R"({"schemaVersion":1,"data":{"before":true}})";
// The state the archive carries.
const char* kAfter = R"({"schemaVersion":1,"data":{"after":true}})";

class ImportUndo : public TransferWorld {
 protected:
  void SetUp() override {
    TransferWorld::SetUp();
    write_file(app_state, kBefore);
    const fs::path doc = document("Plan.md", "# Plan\n");
    auto receipt = call("export_transfer_archive_v1", export_payload("One.velmar", kAfter, {doc}));
    ASSERT_TRUE(receipt.ok()) << receipt.error().dump();
    request = {EntryAt::of(archives / "One.velmar"), (*receipt)["archiveRevision"].get<std::string>(),
               EntryAt::of(imports), app_state};
    destination = imports / transfer::suggested_folder_name(request.expected_archive_revision);
    // What the import writes of it: at the new place, no backups, no
    // application trusted.
    written = lossy_dump(Json{{"schemaVersion", 1},
                              {"data",
                               {{"after", true},
                                {"activeFile", nullptr},
                                {"currentFolder", nullptr},
                                {"homeFolder", (destination / "Library").string()},
                                {"resourceGhosts", Json::array()},
                                {"backupFolder", nullptr},
                                {"lastBackupTime", nullptr},
                                {"backupSchedule", {{"enabled", false}}},
                                {"trustedApps", Json::array()}}}});
  }

  transfer::ImportAccessHooks hooks(std::function<Result<Ok, NativeError>(const fs::path&)> on_grant) {
    return {[on_grant = std::move(on_grant)](const fs::path& p, EntryIdentity) { return on_grant(p); },
            [this](const fs::path& p) -> Result<Ok, NativeError> {
              revoked.push_back(p);
              return Ok{};
            }};
  }

  // Files beside appstate.json other than it and the grant file.
  std::vector<std::string> recovery_copies() {
    std::vector<std::string> out;
    for (const std::string& name : names_in(world.config()))
      if (name.starts_with("appstate.json.pre-import-")) out.push_back(name);
    return out;
  }

  transfer::ImportRequest request;
  fs::path destination;
  std::string written;
  std::vector<fs::path> revoked;
};

// The state to write is made while the documents are staged. An archive
// whose state cannot be moved (one of its roots sits at a document's own
// place, so that document would go two ways) is refused for that, whatever
// the staging met meanwhile, and leaves nothing behind.
TEST_F(ImportUndo, TheStatesRefusalComesAheadOfTheStagesAndLeavesNothing) {
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  const char* failing_steps[] = {"", "Write out the imported Markdown's file system", "Write imported Markdown",
                                 "Sync imported Markdown"};
  for (const char* failing : failing_steps) {
    SCOPED_TRACE(failing);
    auto opened = transfer::open_inspected_transfer_archive(request.archive, true);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    transfer::TransferManifest& m = opened->inspection.manifest;
    const std::string source = m.documents.at(0).source_path;
    m.roots.push_back({"root-x", source, "Other"});
    transfer::HeldInspection held;
    held.hold(std::move(*opened));
    request.held = &held;
    set_fs_step_hook([failing](std::string_view step) { return step == failing ? EIO : 0; });
    auto receipt = transfer::apply_transfer_archive_with_access_hooks(
        request, hooks([](const fs::path&) { return Result<Ok, NativeError>(Ok{}); }));
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(receipt.ok());
    EXPECT_EQ(receipt.error().message, "Transfer source has conflicting destinations: " + source);
    EXPECT_TRUE(names_in(imports).empty());
    EXPECT_TRUE(recovery_copies().empty());
    EXPECT_EQ(read_file(app_state), kBefore);
  }
}

// The writers take a folder's documents a run at a time: when documents of
// one run and of a later one cannot be written, the failure reported is
// that of the first of them in the manifest, and nothing is left.
TEST_F(ImportUndo, WritersOfAFolderReportTheFirstFailureInManifestOrder) {
  std::vector<fs::path> docs{document("Plan.md", "# Plan\n")};
  for (int i = 0; i < 300; ++i) docs.push_back(document("Big/n" + std::to_string(i) + ".md", "# " + std::to_string(i) + "\n"));
  auto exported = call("export_transfer_archive_v1", export_payload("Big.velmar", kAfter, docs));
  ASSERT_TRUE(exported.ok()) << exported.error().dump();
  request.archive = EntryAt::of(archives / "Big.velmar");
  request.expected_archive_revision = (*exported)["archiveRevision"].get<std::string>();
  auto opened = transfer::open_inspected_transfer_archive(request.archive, true);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  std::vector<transfer::TransferDocument>& documents = opened->inspection.manifest.documents;
  std::vector<std::size_t> big;
  for (std::size_t i = 0; i < documents.size(); ++i)
    if (documents[i].relative_path.find("Big/") != std::string::npos) big.push_back(i);
  ASSERT_EQ(big.size(), 300u);
  // The 70th document of the folder names an entry the archive lacks; the
  // 100th, in the same run, and the last, in a later one, have names no
  // file may have.
  documents[big[70]].archive_path = "documents/" + std::string(64, 'f') + ".md";
  documents[big[100]].relative_path = "Big/CON.md";
  documents[big[299]].relative_path = "Big/NUL.md";
  transfer::HeldInspection held;
  held.hold(std::move(*opened));
  request.held = &held;
  auto receipt = transfer::apply_transfer_archive_with_access_hooks(
      request, hooks([](const fs::path&) { return Result<Ok, NativeError>(Ok{}); }));
  ASSERT_FALSE(receipt.ok());
  EXPECT_EQ(receipt.error().text(), "Open transfer archive entry failed: file not found");
  EXPECT_TRUE(names_in(imports).empty());
  EXPECT_EQ(read_file(app_state), kBefore);
}

TEST_F(ImportUndo, AppStateChangedBeforeTheWriteRemovesWhatWasPublished) {
  auto receipt = transfer::apply_transfer_archive_with_access_hooks(request, hooks([this](const fs::path& p) {
    EXPECT_TRUE(fs::exists(p / "Library" / "Plan.md"));
    EXPECT_EQ(recovery_copies().size(), 1u);
    write_file(app_state, R"({"schemaVersion":1,"data":{"someone else":true}})");
    return Result<Ok, NativeError>(Ok{});
  }));
  ASSERT_FALSE(receipt.ok());
  EXPECT_EQ(receipt.error().code, NativeError::Code::RevisionConflict);
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_TRUE(names_in(imports).empty());
  EXPECT_TRUE(recovery_copies().empty());
  EXPECT_EQ(revoked, std::vector<fs::path>{destination});
  EXPECT_EQ(read_file(app_state), R"({"schemaVersion":1,"data":{"someone else":true}})");
}

TEST_F(ImportUndo, AFolderReplacedBeforeTheCleanupIsLeftInPlace) {
  auto receipt = transfer::apply_transfer_archive_with_access_hooks(request, hooks([this](const fs::path& p) {
    fs::rename(p, imports / "moved away");
    fs::create_directory(p);
    write_file(p / "theirs.md", "not ours");
    return Result<Ok, NativeError>(fail(NativeError::invalid("grant refused")));
  }));
  ASSERT_FALSE(receipt.ok());
  EXPECT_EQ(receipt.error().code, NativeError::Code::IoError);
  EXPECT_EQ(receipt.error().operation, "Abort portable transfer import");
  EXPECT_TRUE(receipt.error().message.starts_with("grant refused; cleaning the unpublished import also failed: "))
      << receipt.error().message;
  EXPECT_EQ(read_file(destination / "theirs.md"), "not ours");
  EXPECT_TRUE(recovery_copies().empty());
  EXPECT_EQ(read_file(app_state), kBefore);
}

TEST_F(ImportUndo, RollbackRestoresOnlyTheStateTheImportWrote) {
  auto receipt = transfer::apply_transfer_archive_with_access_hooks(
      request, hooks([](const fs::path&) { return Result<Ok, NativeError>(Ok{}); }));
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_EQ(read_file(app_state), written);
  ASSERT_TRUE(receipt->app_state_recovery_path);
  EXPECT_EQ(read_file(*receipt->app_state_recovery_path), kBefore);
  ASSERT_TRUE(transfer::rollback_imported_app_state(app_state, *receipt).ok());
  EXPECT_EQ(read_file(app_state), kBefore);
  // A second rollback finds the state no longer the imported one.
  auto again = transfer::rollback_imported_app_state(app_state, *receipt);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, NativeError::Code::RevisionConflict);

  // Without a state before the import, the rollback removes the imported one.
  transfer::TransferImportReceipt fresh = *receipt;
  fresh.previous_text.reset();
  write_file(app_state, written);
  ASSERT_TRUE(transfer::rollback_imported_app_state(app_state, fresh).ok());
  EXPECT_FALSE(fs::exists(app_state));
  EXPECT_EQ(transfer::rollback_imported_app_state(app_state, fresh).error().code, NativeError::Code::RevisionConflict);
}

TEST_F(ImportUndo, AHomeGrantThatCannotBeKeptPutsThePriorAppStateBack) {
  // The grant file is written for the workspace grant, then for the Home
  // grant, which fails; what fails after it decides what the answer says
  // and which grant is left for recovery.
  struct Case {
    const char* name;
    bool revoke_fails;    // withdrawing the workspace grant fails too
    bool rollback_fails;  // putting the prior app state back fails too
    std::string middle;   // the message between the Home grant's error and the folder
    bool workspace_kept;
    bool restored;  // the prior app state is back
  };
  const Case cases[] = {
      {"restored", false, false, "; the prior app state was restored. Imported Markdown remains recoverable at ", false,
       true},
      {"restored, workspace grant kept", true, false,
       "; the prior app state was restored, but its imported Workspace grant could not be removed: ", true, true},
      {"not restored", false, true, "; restoring the prior app state also failed: ", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(app_state, kBefore);
    std::atomic<int> grant_writes{0};
    std::atomic<bool> home_failed{false};
    set_fs_step_hook([&](std::string_view step) {
      if (step == "Write native grant temporary file") {
        const int n = ++grant_writes;
        if (n == 2) home_failed = true;
        if (n == 2 || (n == 3 && c.revoke_fails)) return EIO;
      }
      if (step == "Write temporary file" && home_failed && c.rollback_fails) return EIO;
      return 0;
    });
    auto answer = call("apply_transfer_archive_v1", {{"archivePath", request.archive.shown.string()},
                                                     {"expectedArchiveRevision", request.expected_archive_revision},
                                                     {"destinationParent", imports.string()}});
    set_fs_step_hook({});
    ASSERT_FALSE(answer.ok());
    const Json& e = answer.error();
    EXPECT_EQ(e["code"], "io_error");
    EXPECT_EQ(e["operation"], "Persist imported Home access");
    EXPECT_EQ(e["path"], imports.string());
    const std::string message = e["message"];
    EXPECT_TRUE(message.starts_with("Write native grant temporary file")) << message;
    EXPECT_NE(message.find(c.middle), std::string::npos) << message;
    const std::string tail = c.rollback_fails
                                 ? ". Imported Markdown remains at " + destination.string() +
                                       ", and its narrow Workspace grant was retained for safe recovery"
                                 : "Imported Markdown remains recoverable at " + destination.string();
    EXPECT_TRUE(message.ends_with(tail)) << message;
    EXPECT_EQ(read_file(app_state), c.restored ? std::string(kBefore) : written);
    EXPECT_TRUE(fs::exists(destination / "Library" / "Plan.md"));
    EXPECT_EQ(has_grant(destination, GrantRole::Workspace), c.workspace_kept);
    EXPECT_FALSE(has_grant(destination, GrantRole::Home));
    EXPECT_FALSE(has_grant(imports, GrantRole::TransferDestination));
    // Clear the way for the next case.
    if (c.workspace_kept) (void)registry->revoke_trusted_exact(GrantRole::Workspace, destination);
    fs::remove_all(destination);
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, imports).ok());
  }
}

}  // namespace

}  // namespace velmar::test
