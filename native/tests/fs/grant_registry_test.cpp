// The grant registry over a real configuration folder: loading, matching,
// implicit paths, persistence byte for byte, and the read-only state.
#include "fs/grant_registry.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>

#include "fs/file_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/grant_file.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::FileWorld;
using test::read_file;
using test::write_file;

// One grant file and what loading it must give. The grants count is compared only when the reason
// is empty; a read-only registry is expected to hold no grants at all.
struct LoadCase {
  const char* name;
  std::string content;
  std::string reason;  // empty: loads writable
  std::size_t grants = 0;
};

class GrantFileLoad : public ::testing::TestWithParam<LoadCase> {};

// Covers good files as well as damaged ones. Damage does not fail the load, which would make
// w.load() throw; it shows as a read-only reason, an empty list, and refusals of both grant and
// revoke that quote the reason.
TEST_P(GrantFileLoad, DamagedFilesLeaveTheRegistryReadOnly) {
  FileWorld w;
  auto file = w.config() / "native-grants.json";
  write_file(file, GetParam().content);
  auto registry = w.load();
  auto reason = registry->read_only_reason();
  if (GetParam().reason.empty()) {
    EXPECT_FALSE(reason) << *reason;
    EXPECT_EQ(registry->snapshot()->grants.size(), GetParam().grants);
  } else {
    ASSERT_TRUE(reason);
    // Only the start is compared, because some rows end at the colon after which the details of
    // the failure follow.
    EXPECT_TRUE(reason->starts_with(GetParam().reason)) << *reason;
    EXPECT_TRUE(registry->snapshot()->grants.empty());
    auto refused = registry->grant_trusted_selection(GrantRole::Workspace, w.granted());
    EXPECT_EQ(refused.error().message, "Native grants are read-only: " + *reason);
    // Even a revoke that would remove nothing is refused here, while a writable registry answers
    // the same call with success.
    auto unrevoked = registry->revoke_trusted_selection(GrantRole::Workspace, w.granted());
    EXPECT_EQ(unrevoked.error().message, "Native grants are read-only: " + *reason);
  }
  // Nothing ever rewrites the file at load.
  EXPECT_EQ(read_file(file), GetParam().content);
}

// A valid record for rows that need one survivor beside the records under test. The rows count it
// as loaded although no test creates /w.
const std::string kRecord = R"({"role":"workspace","path":"/w","kind":"directory","grantedAt":"1"})";

// In dropped_records four records go in and one is left: the transfer destination, the relative
// path and the path ending in native-grants.json are dropped without making the file invalid, the
// last one even though /c is not the configuration folder of the test. An unknown role or a
// missing member, by contrast, invalidates the whole file. The schema version is judged before the
// rest, so an array or a bare number fails with the schema message, and 1.0 is no valid version
// because it is not an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, GrantFileLoad,
    ::testing::Values(
        LoadCase{"empty_list", R"({"schemaVersion":1,"grants":[]})", ""},
        LoadCase{"extra_members", R"({"schemaVersion":1,"x":2,"grants":[{"role":"home","path":"/h","kind":"file","grantedAt":"any text","more":1}]})", "", 1},
        LoadCase{"dropped_records", R"({"schemaVersion":1,"grants":[)" + kRecord +
                     R"(,{"role":"transfer_destination","path":"/t","kind":"directory","grantedAt":"1"},{"role":"home","path":"rel","kind":"file","grantedAt":"1"},{"role":"home","path":"/c/native-grants.json","kind":"file","grantedAt":"1"}]})", "", 1},
        // Members the reader ignores may repeat their own members.
        LoadCase{"ignored_members_repeat_inside", R"({"schemaVersion":1,"x":{"a":1,"a":2},"grants":[{"role":"home","path":"/h","kind":"file","grantedAt":"1","more":{"b":1,"b":2}}]})", "", 1},
        // The grant file is never granted, however its path is spelled.
        LoadCase{"grant_file_spelled_with_trailing_separator", R"({"schemaVersion":1,"grants":[)" + kRecord +
                     R"(,{"role":"home","path":"/c/native-grants.json/","kind":"file","grantedAt":"1"},{"role":"home","path":"/c/native-grants.json/.","kind":"file","grantedAt":"1"}]})", "", 1},
        LoadCase{"not_json", "{", "the native grant registry is malformed: "},
        LoadCase{"schema_2", R"({"schemaVersion":2,"grants":[]})", "native grant schema 2 is not supported"},
        LoadCase{"schema_text", R"({"schemaVersion":"1","grants":[]})", "the native grant registry has no valid schema version"},
        LoadCase{"schema_float", R"({"schemaVersion":1.0,"grants":[]})", "the native grant registry has no valid schema version"},
        LoadCase{"top_array", "[1]", "the native grant registry has no valid schema version"},
        LoadCase{"top_number", "1", "the native grant registry has no valid schema version"},
        LoadCase{"no_grants", R"({"schemaVersion":1})", "the native grant registry is invalid: "},
        LoadCase{"unknown_role", R"({"schemaVersion":1,"grants":[{"role":"admin","path":"/a","kind":"file","grantedAt":"1"}]})", "the native grant registry is invalid: "},
        LoadCase{"missing_member", R"({"schemaVersion":1,"grants":[{"role":"home","path":"/a","grantedAt":"1"}]})", "the native grant registry is invalid: "},
        LoadCase{"repeated_member", R"({"schemaVersion":1,"grants":[{"role":"home","path":"/a","path":"/b","kind":"file","grantedAt":"1"}]})", "the native grant registry is invalid: "},
        // A second list would silently stand for the first one.
        LoadCase{"repeated_grants", R"({"schemaVersion":1,"grants":[)" + kRecord + R"(],"grants":[]})",
                 "the native grant registry is invalid: duplicate field `grants`"},
        LoadCase{"repeated_schema_version", R"({"schemaVersion":1,"schemaVersion":1,"grants":[]})",
                 "the native grant registry is invalid: duplicate field `schemaVersion`"},
        LoadCase{"repeated_ignored_member", R"({"schemaVersion":1,"x":1,"x":2,"grants":[]})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GrantFileLoad, SizeLimitAndNonRegularFiles) {
  {
    FileWorld w;
    std::string exact = R"({"schemaVersion":1,"grants":[]})";
    // Trailing spaces are legal JSON whitespace, so the padding changes the size and nothing else.
    // A file of exactly kGrantFileLimit bytes still loads writable; the single space added below
    // takes it over the limit.
    exact.append(grants::kGrantFileLimit - exact.size(), ' ');
    write_file(w.config() / "native-grants.json", exact);
    EXPECT_FALSE(w.load()->read_only_reason());
    write_file(w.config() / "native-grants.json", exact + " ");
    EXPECT_EQ(*w.load()->read_only_reason(), "the native grant registry exceeds 1048576 bytes");
  }
  FileWorld w;
  // A directory in the place of the file also gives a read-only registry, not a failed load.
  fs::create_directory(w.config() / "native-grants.json");
  EXPECT_EQ(*w.load()->read_only_reason(), "the native grant registry is not a regular file; it was not loaded");
}

TEST(GrantFileLoad, ConfigurationPathHeldByAFileFailsAsItsCreation) {
  FileWorld w;
  auto taken = w.dir / "config-file";
  write_file(taken, "not a folder");
  // Calls GrantRegistry::load directly, because FileWorld::load turns an error into an exception
  // that keeps only its text, and the code, operation and path are checked here. Unlike a damaged
  // grant file, an unusable configuration folder leaves no registry to return.
  auto loaded = GrantRegistry::load(taken, w.docs());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().code, NativeError::Code::IoError);
  EXPECT_EQ(loaded.error().operation, "Create application config directory");
  EXPECT_EQ(loaded.error().io_path, taken.string());
  EXPECT_EQ(read_file(taken), "not a folder");
}

// Python's json.dumps(indent=2) is the independent oracle of the format.
TEST(GrantFilePersist, BytesMatchPythonAndSurviveReload) {
  FileWorld w;
  auto registry = w.load();
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  // new.md does not exist yet. A single file may be granted before it is created as long as its
  // folder exists, and it is then recorded with kind File, as the reload below confirms.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::SingleFile, w.outside() / "new.md").ok());
  auto file = w.config() / "native-grants.json";
  // Python reads the file just written and spells it again. json.load keeps the member order,
  // ensure_ascii=False leaves other characters as they are, and sys.stdout.write adds no newline,
  // so equal bytes also mean that the file ends without one.
  std::string cmd = "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.stdout.write(json.dumps(d, indent=2, ensure_ascii=False))' " + file.string();
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string oracle;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) oracle.append(buf, n);
  ::pclose(p);
  EXPECT_EQ(read_file(file), oracle);
  // The grants made above never give an empty list, so its form is spelled out here: the brackets
  // stay on one line despite the indentation.
  EXPECT_EQ(grants::serialize_grants({}), "{\n  \"schemaVersion\": 1,\n  \"grants\": []\n}");
  // No temporary file may stay behind after the two writes.
  EXPECT_EQ(test::names_in(w.config()), std::vector<std::string>{"native-grants.json"});

  auto again = w.load();
  auto snap = again->snapshot();
  // Must hold before index 1 is read. Records keep the order in which they were granted, so index
  // 1 is the single file.
  ASSERT_EQ(snap->grants.size(), 2u);
  EXPECT_EQ(snap->grants[1].path, (w.outside() / "new.md").string());
  EXPECT_EQ(snap->grants[1].kind, GrantKind::File);
}

// A record the JSON writer cannot spell is an error, not a thrown exception
// that would poison the registry; nothing reaches the folder.
TEST(GrantFilePersist, RecordsThatAreNotTextAreRefusedBeforeWriting) {
  FileWorld w;
  auto file = w.config() / "native-grants.json";
  // The byte 0xff occurs in no valid UTF-8 text, so the path cannot become a JSON string.
  // persist_grants is called directly, without a registry that would first resolve the path.
  auto r = grants::persist_grants(file, {GrantRecord{GrantRole::Workspace, "/a/\xff", GrantKind::Directory, "1"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::InvalidArgument);
  EXPECT_TRUE(r.error().message.starts_with("Serialize native grants: ")) << r.error().message;
  EXPECT_TRUE(test::names_in(w.config()).empty());
}

// Each step of the write that fails is reported on its own path, and
// leaves the list, the file and the folder as they were; only the flush of
// the folder after the rename is reported on the console instead.
TEST(GrantFilePersist, AFailedStepChangesNothing) {
  for (const std::string step : {"Create native grant temporary file", "Write native grant temporary file",
                                 "Sync native grant temporary file", "Publish native grant registry"}) {
    // Each round gets a new world with one grant already written, so that "unchanged" is compared
    // with a real record in the list and on disk, not with an empty state.
    FileWorld w;
    auto registry = w.load();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
    auto file = registry->grant_file();
    const std::string before = read_file(file);
    // The hook is asked with the name of a step and returns the errno to inject, or 0 to let the
    // step run. It is removed right after the call under test, because it refers to local
    // variables and would otherwise also fail the first grant of the next round.
    set_fs_step_hook([&](std::string_view s) { return s == step ? EIO : 0; });
    auto refused = registry->grant_trusted_selection(GrantRole::Home, w.outside());
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(refused.ok()) << step;
    EXPECT_EQ(refused.error().code, NativeError::Code::IoError) << step;
    EXPECT_EQ(refused.error().operation, step);
    const std::string shown = refused.error().io_path.value_or("");
    // Publishing is reported on the grant file itself, the target of the rename. The three earlier
    // steps are reported on the temporary file, whose name varies in the middle, so only its start
    // and end are compared.
    if (step == "Publish native grant registry") {
      EXPECT_EQ(shown, file.string());
    } else {
      EXPECT_TRUE(shown.starts_with((registry->config_dir() / ".velmar-native-grants-").string()) && shown.ends_with(".tmp"))
          << step << ": " << shown;
    }
    EXPECT_EQ(read_file(file), before) << step;
    EXPECT_EQ(registry->snapshot()->grants.size(), 1u) << step;
    // The steps after the creation fail with a temporary file already in the folder, so this also
    // checks that the file is removed again.
    EXPECT_EQ(test::names_in(w.config()), std::vector<std::string>{"native-grants.json"}) << step;
  }

  FileWorld w;
  auto registry = w.load();
  // By the time the folder is synced the new grant file is already in place, so a failure here
  // cannot be answered as a refusal without contradicting the disk. The grant therefore succeeds.
  set_fs_step_hook([](std::string_view s) { return s == "Sync directory" ? EIO : 0; });
  ::testing::internal::CaptureStderr();
  auto granted = registry->grant_trusted_selection(GrantRole::Workspace, w.granted());
  const std::string console = ::testing::internal::GetCapturedStderr();
  set_fs_step_hook(nullptr);
  EXPECT_TRUE(granted.ok());
  // The full line is compared, down to the newline. EIO is error 5 on Linux, which gives the
  // ending.
  EXPECT_EQ(console, "Velmar: Publish native grant registry committed, but its parent directory could not be synced: "
                     "Sync directory failed for " + registry->config_dir().string() + ": Input/output error (os error 5)\n");
  // A second registry reads the folder anew, so the count of 1 comes from the published file and
  // not from the list in memory.
  EXPECT_EQ(w.load()->snapshot()->grants.size(), 1u);
}

// Temporary names that are taken are skipped, a bounded number of times;
// giving up changes neither the list nor the file.
TEST(GrantFilePersist, GivesUpAfterAHundredTakenTemporaryNames) {
  FileWorld w;
  auto registry = w.load();
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  auto file = w.config() / "native-grants.json";
  const std::string before = read_file(file);
  int tried = 0;
  // EEXIST marks a name as taken and makes the writer try another, whereas the EIO of the test
  // above ends the attempt at once. The hook is set after the first grant, so that grant's own
  // temporary file is not counted.
  set_fs_step_hook([&](std::string_view step) {
    if (step != "Create native grant temporary file") return 0;
    ++tried;
    return EEXIST;
  });
  auto refused = registry->grant_trusted_selection(GrantRole::Home, w.outside());
  set_fs_step_hook(nullptr);
  ASSERT_FALSE(refused.ok());
  // Running out of names is an error of its own with a fixed message, not the IoError of the last
  // failed creation.
  EXPECT_EQ(refused.error().code, NativeError::Code::InvalidArgument);
  EXPECT_EQ(refused.error().message, "Could not reserve a native grant temporary file");
  // The hook refuses each name it is asked about, so only the writer's own bound ends the loop,
  // after exactly 100 tries.
  EXPECT_EQ(tried, 100);
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(registry->snapshot()->grants.size(), 1u);
  EXPECT_EQ(test::names_in(w.config()), std::vector<std::string>{"native-grants.json"});
}

// A grant, a path and whether grant_matches_path must accept it. The paths are made up and no
// files are created for them.
struct MatchCase {
  GrantRole role;
  GrantKind kind;
  const char* grant;
  const char* path;
  bool matches;
};
class GrantMatching : public ::testing::TestWithParam<MatchCase> {};
TEST_P(GrantMatching, ByRoleAndKind) {
  const auto& c = GetParam();
  EXPECT_EQ(grants::grant_matches_path(GrantRecord{c.role, c.grant, c.kind, "0"}, c.path), c.matches) << c.grant << " " << c.path;
}
// A folder grant of /A reaches /A/b/c but not /AB, so whole path components are compared and not a
// plain string prefix. The role narrows this: a LocalResource folder matches itself but not /R/x,
// and a SingleFile record of kind Directory does not reach /S/x. With kind File even a Workspace
// grant stops at the path itself.
INSTANTIATE_TEST_SUITE_P(
    Table, GrantMatching,
    ::testing::Values(MatchCase{GrantRole::Workspace, GrantKind::Directory, "/A", "/A", true},
                      MatchCase{GrantRole::Workspace, GrantKind::Directory, "/A", "/A/b/c", true},
                      MatchCase{GrantRole::Workspace, GrantKind::Directory, "/A", "/AB", false},
                      MatchCase{GrantRole::BackupDestination, GrantKind::Directory, "/A", "/A/x", true},
                      MatchCase{GrantRole::LocalResource, GrantKind::Directory, "/R", "/R", true},
                      MatchCase{GrantRole::LocalResource, GrantKind::Directory, "/R", "/R/x", false},
                      MatchCase{GrantRole::SingleFile, GrantKind::Directory, "/S", "/S/x", false},
                      MatchCase{GrantRole::Workspace, GrantKind::File, "/f.md", "/f.md", true},
                      MatchCase{GrantRole::Workspace, GrantKind::File, "/f.md", "/f.md/x", false}));

// A path relative to the configuration folder, and whether the document roles may use it.
struct ImplicitCase {
  const char* name;
  bool allowed;
};
class ConfigFolder : public ::testing::TestWithParam<ImplicitCase> {};
TEST_P(ConfigFolder, OnlyPageFilesAreAllowedAndGrantsNeverOpenIt) {
  FileWorld w;
  auto registry = w.load();
  // A workspace grant of a folder holding the configuration folder.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.dir.path()).ok());
  auto p = registry->config_dir() / GetParam().name;
  // The wide workspace grant above covers the path of each row, so a refusal here shows that the
  // rule for the configuration folder comes before the grants.
  EXPECT_EQ(registry->authorize_resolved(p, kDocumentRoles).ok(), GetParam().allowed) << GetParam().name;
  // The allowance for page files belongs to the document roles; a backup destination is refused
  // even for appstate.json.
  EXPECT_FALSE(registry->authorize_resolved(p, std::array{GrantRole::BackupDestination}).ok());
}
// The two long names differ in one character, 09-15 against 09:15, so the time stamp in a saved
// copy's name must have the exact form. sub/appstate.json has an allowed name but lies one folder
// too deep.
INSTANTIATE_TEST_SUITE_P(Table, ConfigFolder,
                         ::testing::Values(ImplicitCase{"appstate.json", true}, ImplicitCase{"icon-cache.json", true},
                                           ImplicitCase{"appstate.json.pre-v1-2025-01-31T09-15-00-123Z.json", true},
                                           ImplicitCase{"appstate.json.pre-v1-2025-01-31T09:15-00-123Z.json", false},
                                           ImplicitCase{"native-grants.json", false}, ImplicitCase{"other.json", false},
                                           ImplicitCase{"sub/appstate.json", false}));

TEST(GrantRegistry, DefaultHomeIsImplicitForDocumentRolesButNotThroughALink) {
  FileWorld w;
  fs::create_directories(w.docs() / "Velmar" / "notes");
  auto registry = w.load();
  // a.md is never created: a path can be authorized before its file exists. No grant has been made
  // either, so the answer rests on the default home alone.
  EXPECT_TRUE(registry->authorize_resolved(registry->default_home() / "notes" / "a.md", kDocumentRoles).ok());
  EXPECT_FALSE(registry->authorize_resolved(registry->default_home() / "a.md", std::array{GrantRole::BackupDestination}).ok());

  FileWorld linked;
  // The link is in place before the registry loads. If the default home were taken through it, the
  // whole linked folder would be open without a grant.
  fs::create_symlink(linked.granted(), linked.docs() / "Velmar");
  auto r2 = linked.load();
  // authorize_resolved expects a path with its links already resolved, hence fs::canonical on the
  // folder; a.md itself does not exist.
  auto denied = r2->authorize_resolved(fs::canonical(linked.granted()) / "a.md", kDocumentRoles);
  EXPECT_EQ(denied.error().code, NativeError::Code::AccessDenied);
}

TEST(GrantRegistry, GrantsReplaceRevokeAndLastOneRun) {
  FileWorld w;
  fs::create_directories(w.dir / "h1");
  fs::create_directories(w.dir / "h2");
  auto registry = w.load();
  auto file = w.config() / "native-grants.json";
  // There is at most one home: granting h2 replaces h1 instead of adding a second record.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Home, w.dir / "h1").ok());
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Home, w.dir / "h2").ok());
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::BackupDestination, w.granted()).ok());
  // Repeating a grant adds no duplicate but moves the record to the end. The list goes from h2,
  // workspace, backup to h2, backup, workspace, and the transfer destination then follows, so six
  // grants leave four records.
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, w.outside()).ok());
  auto snap = *registry->snapshot();
  std::vector<std::pair<GrantRole, std::string>> got;
  for (const auto& g : snap.grants) got.emplace_back(g.role, fs::path(g.path).filename().string());
  EXPECT_EQ(got, (std::vector<std::pair<GrantRole, std::string>>{{GrantRole::Home, "h2"},
                                                                {GrantRole::BackupDestination, "granted"},
                                                                {GrantRole::Workspace, "granted"},
                                                                {GrantRole::TransferDestination, "outside"}}));
  // A transfer destination works in the run that granted it; the reloaded registry further down
  // refuses the same path, because such grants do not outlast the run.
  EXPECT_TRUE(registry->authorize_resolved(fs::canonical(w.outside()) / "x", std::array{GrantRole::TransferDestination}).ok());

  std::string before = read_file(file);
  // Sets the file's time an hour back, so that a rewrite shows even where time stamps are coarse.
  // The stamp is then read back from the file, since the file system may round the value it was
  // given.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto stamp = fs::last_write_time(file);
  // Revoking a grant that does not exist is a success, not an error. The folder is granted under
  // other roles, so the role has to match as well as the path.
  ASSERT_TRUE(registry->revoke_trusted_selection(GrantRole::LocalResource, w.granted()).ok());
  EXPECT_EQ(fs::last_write_time(file), stamp);  // nothing removed, nothing written
  ASSERT_TRUE(registry->revoke_trusted_selection(GrantRole::BackupDestination, w.granted()).ok());
  EXPECT_NE(read_file(file), before);

  auto reloaded = w.load();
  EXPECT_FALSE(reloaded->authorize_resolved(fs::canonical(w.outside()) / "x", std::array{GrantRole::TransferDestination}).ok());
  // The workspace grant of the same folder outlives both the revoked backup grant and the reload.
  EXPECT_TRUE(reloaded->authorize_resolved(fs::canonical(w.granted()) / "x", kDocumentRoles).ok());
}

TEST(GrantRegistry, SelectionsOfOddPaths) {
  FileWorld w;
  auto registry = w.load();
  // A missing file can be granted, but a missing parent folder cannot: the error names nope, the
  // folder that could not be resolved, and not a.md.
  auto missing_parent = registry->grant_trusted_selection(GrantRole::SingleFile, w.dir / "nope" / "a.md");
  EXPECT_EQ(missing_parent.error().operation, "Resolve path");
  EXPECT_EQ(*missing_parent.error().io_path, (w.dir / "nope").string());

  // Binding a Unix socket creates an entry that exists but is neither a regular file nor a
  // directory.
  auto sock_path = w.granted() / "s";
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(registry->grant_trusted_selection(GrantRole::SingleFile, sock_path).error().message,
            "Selected path is not a regular file or directory");
  ::close(s);
  // Refused for its spelling: the message speaks of the path's components, not of a failed lookup.
  EXPECT_EQ(registry->grant_trusted_selection(GrantRole::Workspace, "/a/../b").error().message,
            "Path cannot contain parent or current-directory components");

  // The folder really exists, as a backslash is an ordinary character in Linux file names, so the
  // refusal comes from the rule on spelling and not from a missing path.
  std::filesystem::create_directory(w.granted() / "a\\b");
  EXPECT_EQ(registry->grant_trusted_selection(GrantRole::Workspace, w.granted() / "a\\b").error().message,
            "Path must not contain a backslash");
  // None of the refused selections may leave a record behind.
  EXPECT_TRUE(registry->snapshot()->grants.empty());
}

TEST(GrantRegistry, StatusJudgesLinksByTheirTargets) {
  FileWorld w;
  // Two links that cross the border of the grant: granted/l leads out to outside/f, and outside/l
  // leads in to granted/in. Judged by where the links lie, both answers would be the reverse.
  write_file(w.outside() / "f", "x");
  fs::create_symlink(w.outside() / "f", w.granted() / "l");
  write_file(w.granted() / "in", "x");
  fs::create_symlink(w.granted() / "in", w.outside() / "l");
  auto registry = w.load();
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());

  auto out = *registry->status(w.granted() / "l", GrantRole::Workspace);
  EXPECT_FALSE(out.authorized);
  EXPECT_EQ(*out.resolved_path, fs::canonical(w.outside() / "f").string());
  auto in = *registry->status(w.outside() / "l", GrantRole::Workspace);
  EXPECT_TRUE(in.authorized);
  EXPECT_EQ(in.source, "persisted");
  auto gone = *registry->status(w.dir / "nope" / "x", GrantRole::Workspace);
  // An unresolvable path is an answer, not an error. The resolved path is left out instead of
  // being null, and so is the read-only reason, because this registry is writable.
  EXPECT_EQ(to_json(gone).dump(), Json({{"requestedPath", (w.dir / "nope" / "x").string()}, {"role", "workspace"},
                                        {"authorized", false}, {"requiresReauthorization", true}, {"source", "none"}}).dump());
  EXPECT_EQ(registry->status("rel", GrantRole::Home).error().message, "Path must be absolute");
  // Neither file exists in this world. The source tells which rule decided: appstate.json is open
  // to the page, while the grant file is reserved.
  EXPECT_EQ(registry->status(w.config() / "appstate.json", GrantRole::Home)->source, "implicit_app_config");
  EXPECT_EQ(registry->status(w.config() / "native-grants.json", GrantRole::Home)->source, "reserved");
}

// A failure that escapes while the list is held leaves the list in doubt:
// every later use of it refuses, the implicit rules still answer.
TEST(GrantRegistry, AFailureEscapingWhileTheListIsHeldPoisonsIt) {
  FileWorld w;
  // The default home is created before the load, so that the implicit rule for it can be tested
  // once the list is poisoned.
  fs::create_directories(w.docs() / "Velmar");
  auto registry = w.load();
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  auto file = w.config() / "native-grants.json";
  const std::string before = read_file(file);
  // Throws from the middle of the write, while the registry holds its list. An injected errno
  // would come back as an ordinary error and leave the registry usable.
  set_fs_step_hook([](std::string_view step) -> int {
    if (step == "Write native grant temporary file") throw std::runtime_error("stopped");
    return 0;
  });
  EXPECT_THROW((void)registry->grant_trusted_selection(GrantRole::Home, w.outside()), std::runtime_error);
  set_fs_step_hook(nullptr);
  EXPECT_EQ(read_file(file), before);
  // The temporary file already exists when the hook throws, so the exception must still lead to
  // its removal.
  EXPECT_EQ(test::names_in(w.config()), std::vector<std::string>{"native-grants.json"});

  const std::string poisoned = "Native grant registry is poisoned";
  EXPECT_EQ(registry->grant_trusted_selection(GrantRole::Home, w.outside()).error().message, poisoned);
  EXPECT_EQ(registry->revoke_trusted_selection(GrantRole::Workspace, w.granted()).error().message, poisoned);
  EXPECT_EQ(registry->snapshot().error().message, poisoned);
  EXPECT_EQ(registry->status(w.granted(), GrantRole::Workspace).error().message, poisoned);
  // status refuses even for the default home, although authorize_resolved below still allows a
  // path in it without needing the list.
  EXPECT_EQ(registry->status(w.docs() / "Velmar", GrantRole::Workspace).error().message, poisoned);
  EXPECT_EQ(registry->authorize_resolved(fs::canonical(w.granted()) / "x", kDocumentRoles).error().message, poisoned);
  EXPECT_TRUE(registry->authorize_resolved(registry->default_home() / "a.md", kDocumentRoles).ok());
  EXPECT_TRUE(registry->authorize_resolved(registry->config_dir() / "appstate.json", kDocumentRoles).ok());
  // The grant file is denied by its own rule before the list is consulted, so the answer is
  // AccessDenied and not the poisoned message.
  EXPECT_EQ(registry->authorize_resolved(registry->grant_file(), kDocumentRoles).error().code, NativeError::Code::AccessDenied);
}

// The system calls stop at a NUL byte: answering for the shorter path would
// judge, or grant, a path other than the one asked about.
TEST(GrantRegistry, PathsHoldingANulByteNameNothing) {
  FileWorld w;
  write_file(w.granted() / "f", "x");
  auto registry = w.load();
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, w.granted()).ok());
  // The length 3 is needed: without it the string would end at its leading NUL and add nothing.
  // Cut at the NUL, the path would be granted/f, which exists and lies inside the grant, so a
  // wrong answer would show as authorized.
  const fs::path with_nul = (w.granted() / "f").string() + std::string("\0/x", 3);
  auto s = *registry->status(with_nul, GrantRole::Workspace);
  EXPECT_FALSE(s.authorized);
  EXPECT_FALSE(s.resolved_path) << *s.resolved_path;
  EXPECT_EQ(s.source, "none");
  for (auto role : {GrantRole::SingleFile, GrantRole::Workspace}) {
    auto granted = registry->grant_trusted_selection(role, with_nul);
    ASSERT_FALSE(granted.ok()) << granted->path;
    EXPECT_EQ(granted.error().operation, "Resolve selected path");
  }
  // A name that is missing after the NUL is no different.
  auto missing = registry->grant_trusted_selection(GrantRole::SingleFile, (w.granted() / "new").string() + std::string("\0", 1));
  ASSERT_FALSE(missing.ok()) << missing->path;
  // Only the workspace grant made at the start remains.
  EXPECT_EQ(registry->snapshot()->grants.size(), 1u);
}

// The page reads these answers by name, but their member order is fixed.
TEST(GrantRegistry, AnswersKeepTheirMemberOrder) {
  FileWorld w;
  fs::create_directories(w.docs() / "Velmar");
  // Schema 2 makes the registry read-only, so that the optional reason appears in both answers and
  // its place at the end is checked too.
  write_file(w.config() / "native-grants.json", R"({"schemaVersion":2,"grants":[]})");
  auto registry = w.load();
  const std::string home = registry->default_home().string();
  const std::string reason = R"("registryReadOnlyReason":"native grant schema 2 is not supported")";
  EXPECT_EQ(to_json(*registry->snapshot()).dump(), R"({"schemaVersion":1,"grants":[],"defaultHome":")" + home + "\"," + reason + "}");
  // The path is asked through the documents folder and answered through default_home(). It is
  // authorized although the registry is read-only: that state stops changes, not the implicit
  // rules.
  EXPECT_EQ(to_json(*registry->status(w.docs() / "Velmar" / "a.md", GrantRole::Home)).dump(),
            R"({"requestedPath":")" + (w.docs() / "Velmar" / "a.md").string() + R"(","resolvedPath":")" + home +
                R"(/a.md","role":"home","authorized":true,"requiresReauthorization":false,"source":"implicit_default_home",)" +
                reason + "}");
  EXPECT_EQ(to_json(GrantSelection{"/a", GrantRole::LocalResource, GrantKind::Directory}).dump(),
            R"({"path":"/a","role":"local_resource","kind":"directory"})");
  // A record keeps the member order of the grant file: role, path, kind, grantedAt.
  EXPECT_EQ(to_json(GrantRecord{GrantRole::BackupDestination, "/b", GrantKind::File, "7"}).dump(),
            R"({"role":"backup_destination","path":"/b","kind":"file","grantedAt":"7"})");
}

// Grants never open the configuration folder; only the page's own files
// there may be granted, and only for the document roles.
TEST(GrantRegistry, TheConfigurationFolderIsNeverGranted) {
  FileWorld w;
  auto registry = w.load();
  for (const char* name : {"", "native-grants.json", "other.json"}) {
    // The empty name means the folder itself. Appending an empty name would add a trailing
    // separator, so the folder is passed and compared without one.
    const fs::path p = *name ? w.config() / name : w.config();
    const fs::path shown = *name ? registry->config_dir() / name : registry->config_dir();
    auto refused = registry->grant_trusted_selection(GrantRole::Workspace, p);
    ASSERT_FALSE(refused.ok()) << p;
    EXPECT_EQ(refused.error().code, NativeError::Code::AccessDenied) << p;
    // The error shows the path under the registry's own config_dir(), not the path as it was
    // passed in.
    EXPECT_EQ(refused.error().path, shown.string()) << p;
  }
  EXPECT_EQ(registry->grant_trusted_selection(GrantRole::BackupDestination, w.config() / "appstate.json").error().code,
            NativeError::Code::AccessDenied);
  // Has to come before the last grant, which succeeds and adds a record.
  EXPECT_TRUE(registry->snapshot()->grants.empty());
  EXPECT_TRUE(registry->grant_trusted_selection(GrantRole::SingleFile, w.config() / "appstate.json").ok());
}

TEST(GrantRegistry, ChangeThatWouldExceedTheFileLimitIsNotApplied) {
  FileWorld w;
  // A file just under the limit, then one grant too many.
  std::vector<GrantRecord> records;
  GrantRecord filler{GrantRole::SingleFile, "/x/" + std::string(400, 'n'), GrantKind::File, "1"};
  // The difference between two records and one is the full cost of another record, with its comma,
  // line breaks and indentation but without the frame around the list.
  std::size_t per_record = grants::serialize_grants({filler, filler}).size() - grants::serialize_grants({filler}).size();
  // Dividing rounds down, and the 1000 bytes held back leave room for the frame, so the text stays
  // below the target that the next step pads it to. Otherwise that unsigned subtraction would wrap
  // around.
  records.assign((grants::kGrantFileLimit - 1000) / per_record, filler);
  // Pad the last record so that the file ends 100 bytes under the limit.
  records.back().granted_at += std::string(grants::kGrantFileLimit - 100 - grants::serialize_grants(records).size(), '1');
  ASSERT_EQ(grants::serialize_grants(records).size(), grants::kGrantFileLimit - 100);
  // The name alone takes 200 bytes where 100 are free, so the new record cannot fit, yet it stays
  // within the 255 bytes Linux file systems commonly allow for a name.
  const std::string long_name(200, 'n');
  auto file = w.config() / "native-grants.json";
  write_file(file, grants::serialize_grants(records));
  auto registry = w.load();
  // Shows that the file itself is within the limit, so that the refusal below comes from the added
  // grant and not from a read-only registry.
  ASSERT_FALSE(registry->read_only_reason());
  auto r = registry->grant_trusted_selection(GrantRole::SingleFile, w.granted() / long_name);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().limit, "native grants are limited to 1048576 serialized bytes");
  // The filler records are all alike apart from the padded last one, and loading keeps every one
  // of them; the refused grant has not joined them.
  EXPECT_EQ(registry->snapshot()->grants.size(), records.size());
  EXPECT_EQ(read_file(file), grants::serialize_grants(records));
}

}  // namespace
}  // namespace velmar
