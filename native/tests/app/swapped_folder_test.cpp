// Every command that takes a path, called again and again with a path beneath
// a granted folder that another program keeps exchanging with a link to an
// outside folder: whatever it answers, nothing outside may be opened, read,
// listed, created, replaced or removed, and no answer may show what only the
// outside folder holds. The list of path commands comes from the catalogue,
// so a new one cannot be left out.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "catalogue/catalogue.hpp"
#include "fs/file_fixture.hpp"
#include "fs/tree_snapshot.hpp"
#include "support/exchange_loop.hpp"
#include "support/outside_watch.hpp"
#include "support/scoped_env.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using catalogue::ArgType;
using catalogue::CommandEntry;

// Only the outside folder holds this text and this name.
constexpr const char* kSentinelText = "OUTSIDE-SENTINEL-7f3a";
constexpr const char* kSentinelName = "sentinel-outside.md";
// Each command gets this long (and at most this many calls) against the swap.
constexpr auto kPerCommand = std::chrono::milliseconds(300);
constexpr int kMaxCalls = 100;
// How long the swapping thread may take to start on a busy machine.
constexpr auto kSwapStart = std::chrono::seconds(10);

// Commands that still reach through the swapped folder: still called, so a
// crash or a hang shows, but left out of the leak assertions until mended.
const std::set<std::string_view> kKnownToFollowTheSwap = {};

// An argument is a path when its key says so: `path`, `paths`, a
// `destination`, or a key ending in `Path`, `Paths` or `Parent`.
bool names_a_path(std::string_view key) {
  return key == "path" || key == "paths" || key == "destination" || key.ends_with("Path") ||
         key.ends_with("Paths") || key.ends_with("Parent");
}

bool takes_a_path(const CommandEntry& entry) {
  for (const auto& arg : entry.args)
    if (names_a_path(arg.key)) return true;
  return false;
}

// The folder raced and the names in it: `sub` is exchanged with a link to
// the outside folder, which holds the same names with the sentinel's text.
struct Where {
  fs::path root;  // the granted folder
  fs::path sub;   // inside it, swapped
  int round;
  fs::path file() const { return sub / "in.md"; }
  fs::path fresh(const std::string& stem) const { return sub / (stem + std::to_string(round) + ".md"); }
};

// A value of the argument's type that passes the decoder; paths point into
// the swapped folder.
Json value_for(const catalogue::ArgEntry& arg, const Where& at) {
  if (names_a_path(arg.key)) {
    const bool folder = arg.key == "rootPath" || arg.key.ends_with("Parent") || arg.key == "folderPaths" ||
                        arg.key == "expectedParentPath" || arg.key == "expectedDestinationParentPath";
    const std::string p = (folder ? at.sub : at.file()).string();
    return arg.type == ArgType::TextList ? Json::array({p}) : Json(p);
  }
  switch (arg.type) {
    case ArgType::Bool: return false;
    case ArgType::U16: case ArgType::U32: case ArgType::U64: case ArgType::Integer: return 1;
    case ArgType::Uuid: return "3c1e7f4a-5b2d-4e8f-9a6c-1d2b3e4f5a6b";
    case ArgType::TextList: case ArgType::List: return Json::array();
    case ArgType::Record: return Json::object();
    case ArgType::Any: return nullptr;
    default: return "x";
  }
}

Json plain_payload(const CommandEntry& entry, const Where& at) {
  Json p = Json::object();
  for (const auto& arg : entry.args)
    if (!arg.optional) p[std::string(arg.key)] = value_for(arg, at);
  return p;
}

// How to call one command beneath the swapped folder: the plain payload
// (every path into it, every other argument a valid value of its type),
// changed where the command needs more to reach its paths.
using Adjust = std::function<void(Json& payload, const Where& at)>;
const Adjust kPlain = [](Json&, const Where&) {};
struct Row {
  template <class F>
  Row(F a) : adjust(std::move(a)) {}  // NOLINT: rows are written as their lambdas
  template <class F>
  Row(F a, std::string_view then_command, Json then_payload)
      : adjust(std::move(a)), then(then_command), then_payload(std::move(then_payload)) {}
  Adjust adjust;
  // Called after each call, to undo what would refuse the next one.
  std::string_view then;
  Json then_payload;
};

constexpr const char* kImageId = "0f8fad5b-d9cb-469f-a165-70867728950e";

const std::map<std::string_view, Row>& rows() {
  static const std::map<std::string_view, Row> table = {
      // Files.
      {"accept_resource_drop", kPlain},
      {"authorization_status", [](Json& p, const Where&) { p["role"] = "workspace"; }},
      {"check_files_modified_since", kPlain},
      {"create_directory_v2", [](Json& p, const Where& at) { p["path"] = at.fresh("d").string(); }},
      {"create_text_file_exclusive", [](Json& p, const Where& at) { p["path"] = at.fresh("c").string(); }},
      {"file_sizes_v1", kPlain},
      {"find_gone_paths_v1", kPlain},
      {"get_app_icon", kPlain},
      {"managed_resource_folder", kPlain},
      {"move_entry_v2", [](Json& p, const Where& at) {
         p["path"] = at.fresh("m").string();
         p["destinationPath"] = (at.root / ("moved" + std::to_string(at.round) + ".md")).string();
       }},
      {"open_local_resource", kPlain},
      {"patch_text_file_with_revision", kPlain},
      {"path_exists_v2", [](Json& p, const Where& at) { p["path"] = (at.sub / kSentinelName).string(); }},
      {"read_directory_v2", [](Json& p, const Where& at) {
         p["path"] = at.sub.string();
         p["includeHidden"] = true;
       }},
      {"read_text_file_revision", kPlain},
      {"read_text_file_with_revision", kPlain},
      {"rename_entry_v2", [](Json& p, const Where& at) {
         p["path"] = at.fresh("r").string();
         p["newName"] = "renamed" + std::to_string(at.round) + ".md";
       }},
      {"show_in_finder", kPlain},
      {"write_text_file_with_revision", [](Json& p, const Where& at) {
         p["path"] = at.fresh("w").string();
         p["precondition"] = {{"kind", "absent"}};
       }},
      // Services.
      {"alarm_ring", kPlain},
      // Project layout.
      {"create_group_directory_v2", kPlain},
      {"create_project_directory_v2", kPlain},
      {"delete_group_directory_v2", kPlain},
      {"delete_project_directory_v2", kPlain},
      {"recover_project_layout_transactions_v1", kPlain},
      {"scan_project_layout_markers_v1", kPlain},
      {"adopt_group_directory_v2", kPlain},
      {"adopt_project_layout_paths_v1", kPlain},
      {"relocate_file_with_app_state_v1", kPlain},
      {"relocate_group_directory_v2", kPlain},
      {"relocate_project_directory_v2", kPlain},
      {"organize_project_layout_v1", kPlain},
      // Transfers.
      {"apply_transfer_archive_v1", [](Json& p, const Where& at) { p["archivePath"] = (at.sub / "A.velmar").string(); }},
      {"export_transfer_archive_v1", [](Json& p, const Where& at) {
         p["destination"] = (at.sub / ("E" + std::to_string(at.round) + ".velmar")).string();
       }},
      {"inspect_transfer_archive_v1", [](Json& p, const Where& at) { p["archivePath"] = (at.sub / "A.velmar").string(); }},
      {"list_transfer_markdown_inventory_v1", kPlain},
      {"read_transfer_markdown_heads_v1", kPlain},
      {"read_transfer_markdown_snapshot_v1", kPlain},
      {"read_transfer_markdown_snapshots_v1", kPlain},
      // Backups, resource archives and locked files.
      {"backup_folder_usage_v1", [](Json& p, const Where& at) { p["path"] = at.sub.string(); }},
      {"create_backup_v2", [](Json& p, const Where& at) { p["destination"] = at.sub.string(); }},
      {"locked_file_create_exclusive", [](Json& p, const Where& at) { p["path"] = at.fresh("l").string(); }},
      {"locked_file_lock", kPlain},
      {"locked_file_read", kPlain},
      {"locked_file_remove_lock", kPlain},
      {"locked_file_write", [](Json& p, const Where&) { p["precondition"] = {{"kind", "absent"}}; }},
      {"resource_archive_create_v1", kPlain},
      {"resource_archive_delete_v1", kPlain},
      {"resource_archive_inventory_v1", kPlain},
      {"resource_archive_remove_sources_v1", kPlain},
      // Search and watching.
      {"quick_search_files", [](Json& p, const Where&) { p["terms"] = {"sentinel"}; }},
      {"search_files_v2", [](Json& p, const Where&) { p["query"] = "sentinel"; }},
      {"watch_paths_v2", {[](Json& p, const Where& at) { p["paths"] = {at.sub.string()}; p["recursive"] = true; },
                          "cancel_watch", {{"watchId", "x"}}}},
      // Conversations, coding workspaces and media.
      {"conversation_directory", kPlain},
      {"duplicate_conversation_companion", [](Json& p, const Where& at) {
         p["destinationPath"] = at.fresh("dup").string();
       }},
      {"coding_workspace_apply", kPlain},
      {"coding_workspace_read", kPlain},
      {"creator_export_video", kPlain},
      {"creator_image_info", kPlain},
      {"creator_import_image", [](Json& p, const Where& at) {
         p["imageId"] = kImageId;
         p["sourcePath"] = at.file().string();
       }},
      {"creator_read_image", [](Json& p, const Where&) { p["imageId"] = kImageId; }},
      {"creator_read_thumbnail", [](Json& p, const Where&) { p["imageId"] = kImageId; }},
      {"design_artifact_directory", kPlain},
      {"narration_read", kPlain},
      // The browser, social publishing and the cloud.
      {"browser_allow_local_media", kPlain},
      {"skool_upload_media", kPlain},
      {"socials_allow_media_preview", kPlain},
      {"socials_fingerprint_media", kPlain},
      {"socials_upload_media", kPlain},
      {"cloud_check_linkable_path", kPlain},
  };
  return table;
}

// Whether an answer shows what only the outside folder holds: its text
// anywhere, its only name in a result, or a yes about the entry that only
// exists outside. A refusal may name the path it was asked about.
bool shows_outside(const catalogue::Answer& answer, bool asks_for_sentinel) {
  const std::string text = (answer.ok() ? *answer : answer.error()).dump();
  if (text.find(kSentinelText) != std::string::npos) return true;
  if (!answer.ok()) return false;
  return (!asks_for_sentinel && text.find(kSentinelName) != std::string::npos) ||
         (asks_for_sentinel && *answer == Json(true));
}

// What one command did against the swap.
struct Outcome {
  int calls = 0, answered = 0;
  long swaps = 0;
  int outside_events = 0;
  std::vector<std::string> shown;  // answers that showed outside content
  bool outside_changed = false;
};

class SwappedFolderEveryCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    for (GrantRole role : {GrantRole::Workspace, GrantRole::Home, GrantRole::BackupDestination,
                           GrantRole::LocalResource, GrantRole::TransferDestination})
      ASSERT_TRUE(registry->grant_trusted_selection(role, world.granted()).ok());
    ctx.states().manage(registry);
    app::register_command_handlers(handlers);
  }

  // `sub` (inside the grant) and the outside folder for one command, with
  // the same names on both sides and the sentinel only outside.
  void fill(const fs::path& sub, const fs::path& outside) {
    fs::create_directories(sub / "d");
    fs::create_directories(outside / "d");
    write_file(sub / "in.md", "inside");
    write_file(sub / "d" / "in.md", "inside");
    write_file(outside / "in.md", kSentinelText);
    write_file(outside / "d" / "in.md", kSentinelText);
    write_file(outside / kSentinelName, kSentinelText);
    for (int i = 0; i < kMaxCalls; ++i)
      for (const char* stem : {"m", "r"}) {
        write_file(sub / (stem + std::to_string(i) + ".md"), "inside");
        write_file(outside / (stem + std::to_string(i) + ".md"), kSentinelText);
      }
  }

  Outcome race(const CommandEntry& entry, const Row& row) {
    const std::string name(entry.name);
    const fs::path root = fs::canonical(world.granted());
    const fs::path sub = root / name / "sub", link = root / name / "sub-link";
    const fs::path outside = fs::canonical(world.outside()) / name;
    fill(sub, outside);
    fs::create_directory_symlink(outside, link);

    Outcome out;
    const auto before = tree_snapshot(outside);
    std::optional<OutsideWatch> watch(std::in_place, world.outside());
    std::optional<ExchangeLoop> swapper(std::in_place, sub.string(), link.string());
    swapper->wait_started(kSwapStart);
    const auto deadline = std::chrono::steady_clock::now() + kPerCommand;
    do {
      Json payload = plain_payload(entry, {root, sub, out.calls});
      row.adjust(payload, {root, sub, out.calls});
      const bool asks_for_sentinel = payload.dump().find(kSentinelName) != std::string::npos;
      auto answer = dispatch_and_wait(handlers, ctx, name, std::move(payload));
      ++out.calls;
      out.answered += answer.ok();
      if (shows_outside(answer, asks_for_sentinel))
        out.shown.push_back((answer.ok() ? *answer : answer.error()).dump().substr(0, 300));
      if (!row.then.empty()) (void)dispatch_and_wait(handlers, ctx, std::string(row.then), row.then_payload);
    } while (out.calls < kMaxCalls && std::chrono::steady_clock::now() < deadline);
    out.swaps = swapper->swaps();
    swapper.reset();  // the tree holds still while it is compared
    out.outside_events = watch->events();
    watch.reset();
    if (fs::is_symlink(sub)) {
      EXPECT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
    }
    out.outside_changed = tree_snapshot(outside) != before;
    return out;
  }

  FileWorld world;
  ScopedEnv config_home{"XDG_CONFIG_HOME", (world.dir.path() / "xdg-config").string()};
  ScopedEnv data_home{"XDG_DATA_HOME", (world.dir.path() / "xdg-data").string()};
  std::shared_ptr<GrantRegistry> registry;
  catalogue::HandlerTable handlers;
  RunningContext ctx;  // last: its runtime stops first
};

TEST_F(SwappedFolderEveryCommand, EveryPathCommandHasARow) {
  std::set<std::string_view> path_commands;
  for (const CommandEntry& entry : catalogue::commands())
    if (takes_a_path(entry)) path_commands.insert(entry.name);
  for (std::string_view name : path_commands) EXPECT_TRUE(rows().contains(name)) << name << " takes a path but has no row";
  for (const auto& [name, _] : rows()) EXPECT_TRUE(path_commands.contains(name)) << name << " has a row but takes no path";
  for (std::string_view name : kKnownToFollowTheSwap) EXPECT_TRUE(rows().contains(name)) << name;
}

TEST_F(SwappedFolderEveryCommand, NothingOutsideIsReachedOrShown) {
  int covered = 0;
  for (const CommandEntry& entry : catalogue::commands()) {
    const auto row = rows().find(entry.name);
    if (row == rows().end()) continue;
    SCOPED_TRACE(std::string(entry.name));
    const Outcome out = race(entry, row->second);
    ++covered;
    EXPECT_GT(out.calls, 0);
    EXPECT_GT(out.swaps, 0) << "the swap never ran";
    if (kKnownToFollowTheSwap.contains(entry.name)) continue;
    EXPECT_EQ(out.outside_events, 0) << entry.name << " opened, read or changed something outside";
    EXPECT_FALSE(out.outside_changed) << entry.name << " changed the outside tree";
    EXPECT_TRUE(out.shown.empty()) << entry.name << " showed outside content: " << out.shown.front();
  }
  EXPECT_EQ(covered, static_cast<int>(rows().size()));
}

}  // namespace
}  // namespace velmar::test
