// The generated catalogue: the name look-up and the permission table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "catalogue/catalogue.hpp"

namespace velmar::catalogue {
namespace {

// Refused to `main`, because these act for the controls view; together with kShared they make up
// the twelve commands that view may call.
constexpr const char* kControlsOnly[] = {"browser_controls_hold", "browser_find", "browser_find_clear",
                                         "browser_open_external", "browser_request_add_resource",
                                         "browser_set_muted"};
constexpr const char* kShared[] = {"browser_back",   "browser_forward", "browser_navigate",
                                   "browser_reload", "browser_state",   "browser_stop"};

// A CommandId is used directly as a row number, so the enumeration and the table must keep the
// same order. Two names looked up through their ids would show a shift between them.
TEST(Catalogue, IdsIndexTheTable) {
  EXPECT_EQ(command_entry(CommandId::write_text_file_with_revision).name, "write_text_file_with_revision");
  EXPECT_EQ(command_entry(CommandId::publication_status).name, "publication_status");
  // A watch answers to the window that asked; agent runs, the automation
  // bridge, voice, alarms and the answers to access questions belong to the
  // window `main` alone.
  for (CommandId id : {CommandId::watch_paths_v2, CommandId::alarm_ring, CommandId::voice_status, CommandId::voice_start,
                       CommandId::voice_speak, CommandId::voice_stop, CommandId::voice_cancel,
                       CommandId::answer_service_access, CommandId::ai_cli_cancel, CommandId::ai_cli_login,
                       CommandId::ai_cli_run, CommandId::ai_cli_status, CommandId::mcp_claim_request,
                       CommandId::mcp_connection, CommandId::mcp_request_attention, CommandId::mcp_respond,
                       CommandId::mcp_set_enabled, CommandId::mcp_set_ready, CommandId::mcp_status,
                       CommandId::coding_workspace_select, CommandId::coding_workspace_status,
                       CommandId::coding_workspace_review, CommandId::coding_workspace_apply,
                       CommandId::coding_workspace_read, CommandId::coding_workspace_check,
                       CommandId::coding_workspace_preview, CommandId::coding_workspace_stop,
                       CommandId::cloud_device_verification_ui_open, CommandId::cloud_account_start,
                       CommandId::cloud_account_status, CommandId::cloud_account_cancel,
                       CommandId::cloud_account_cancel_session_action, CommandId::cloud_account_identity_request,
                       CommandId::cloud_account_revoke_session, CommandId::cloud_account_session_action,
                       CommandId::cloud_account_sessions, CommandId::company_account_request,
                       CommandId::narration_read, CommandId::narration_status, CommandId::narration_set_key,
                       CommandId::narration_clear_key, CommandId::narration_set_provider,
                       CommandId::narration_generate, CommandId::narration_job,
                       CommandId::creator_import_image, CommandId::creator_read_image,
                       CommandId::creator_read_thumbnail, CommandId::creator_generate_image,
                       CommandId::creator_image_status, CommandId::design_artifact_directory,
                       CommandId::creator_image_info, CommandId::creator_inspect_preview,
                       CommandId::creator_export_video})
    EXPECT_TRUE(command_entry(id).injects_calling_window) << command_entry(id).name;
  // The list above holds 53 different ids, so an equal count proves that no other command receives
  // the calling window. A new command with this flag has to be added to the list and to the
  // number.
  EXPECT_EQ(std::count_if(commands().begin(), commands().end(),
                          [](const CommandEntry& c) { return c.injects_calling_window; }),
            53);
}

// Going from row to name to id and back to the row also rules out duplicate names: the look-up
// could return just one of two equal rows, and the other would fail the index check.
TEST(Catalogue, FindsEveryNameExactly) {
  for (std::size_t i = 0; i < commands().size(); ++i) {
    const std::string_view name = commands()[i].name;
    auto id = find_command(name);
    ASSERT_TRUE(id) << name;
    EXPECT_EQ(static_cast<std::size_t>(*id), i);
    // A copy with its own storage: the match is by bytes, not by address.
    EXPECT_TRUE(find_command(std::string(name)));
  }
}

// Covers a changed first or last letter case, a missing last letter, a blank at either end, the
// empty name, and a name without its version suffix (the command is `create_directory_v2`).
TEST(Catalogue, RefusesNearMisses) {
  for (std::string_view name : {"Write_text_file_with_revision", "write_text_file_with_revisio",
                                "write_text_file_with_revision ", " write_text_file_with_revision",
                                "write_text_file_with_revisioN", "", "create_directory"}) {
    EXPECT_FALSE(find_command(name)) << name;
    // An unknown name is refused even to `main`, so the permission check does not depend on the
    // look-up having been done first.
    EXPECT_FALSE(command_allowed(name, "main")) << name;
  }
  // The name has 29 characters, and the explicit length of 30 takes in the zero byte after it.
  // Without the length the view would end before that byte and the name would match.
  EXPECT_FALSE(find_command(std::string_view("write_text_file_with_revision\0", 30)));
  EXPECT_FALSE(find_command("plugin:event|listen"));  // answered by the shell, not dispatch
}

// Refused by size alone, before anything reads the bytes: only main-thread
// commands that are not bulk, and only past their bound.
TEST(Catalogue, OnlyMainThreadCommandsRefuseLargeArgumentsUnread) {
  struct Case {
    const char* command;
    std::size_t size;
    bool refused;
  };
  // The bound itself is still accepted and one byte more is refused. The 100 MiB rows lie far
  // beyond it, so those that pass do so because of the command's kind or its bulk flag, not its
  // size.
  const Case cases[] = {
      {"authorization_status", kMainThreadArgumentBytes, false},
      {"authorization_status", kMainThreadArgumentBytes + 1, true},
      {"menu_set_accelerators", 100u << 20, true},
      {"mcp_respond", 100u << 20, false},           // a relayed tool result: parsed off the main thread
      {"path_exists_v2", 100u << 20, false},        // parsed on a worker
      {"write_text_file_with_revision", 100u << 20, false},
      {"no_such_command", 100u << 20, false},       // answered as unknown
  };
  for (const Case& c : cases) {
    auto refused = refuse_oversized_arguments(c.command, c.size);
    EXPECT_EQ(refused.has_value(), c.refused) << c.command << " " << c.size;
    if (refused) {
      // The number is written out in the expected text, so a change of kMainThreadArgumentBytes
      // must be made here too.
      EXPECT_EQ(refused->to_json(), (nlohmann::json{{"code", "limit_reached"},
                                          {"limit", "arguments of " + std::string(c.command) +
                                                        " are limited to 1048576 bytes"}}));
    }
  }
  // Bulk is a main-thread matter: the others parse on a worker anyway.
  for (const CommandEntry& c : commands())
    if (c.bulk) {
      // A bulk flag on a worker command would have no effect on the size check, so finding one
      // points to a mistake in the table.
      EXPECT_EQ(c.kind, ExecKind::MainThread) << c.name;
    }
}

TEST(Permissions, MainMayCallAllButTheSixControlsOnlyCommands) {
  std::size_t main = 0, controls = 0;
  std::set<std::string> controls_names;
  for (const auto& c : commands()) {
    // A permitted command adds one, a refused one adds zero.
    main += command_allowed(c.name, "main");
    if (command_allowed(c.name, "browser-controls")) {
      ++controls;
      controls_names.emplace(c.name);
    }
  }
  // Fixed totals make any change of the permission table show up here, even for a command that no
  // test names. A new command open to `main` raises this number by one.
  EXPECT_EQ(main, 218u);
  // Six controls-only and six shared commands; the two loops below account for all twelve, so
  // nothing else is open to the controls view.
  EXPECT_EQ(controls, 12u);
  for (const char* name : kControlsOnly) {
    EXPECT_FALSE(command_allowed(name, "main")) << name;
    EXPECT_TRUE(command_allowed(name, "browser-controls")) << name;
  }
  for (const char* name : kShared) {
    EXPECT_TRUE(command_allowed(name, "main")) << name;
    EXPECT_TRUE(command_allowed(name, "browser-controls")) << name;
  }
  // One ordinary command from each side: a file operation is open to `main`, and reading files is
  // closed to the controls view.
  EXPECT_TRUE(command_allowed("adopt_group_directory_v2", "main"));
  EXPECT_FALSE(command_allowed("read_text_file_with_revision", "browser-controls"));
}

// Both operations are open to `main` and to `browser-controls`, so the label alone causes the
// refusal. Labels are compared whole and by case: `Main`, `main ` and the prefix `browser` get
// nothing.
TEST(Permissions, UnknownWebViewsMayCallNothing) {
  for (std::string_view label : {"", "Main", "main ", "browser", "other"}) {
    EXPECT_FALSE(command_allowed("browser_back", label)) << label;
    EXPECT_FALSE(command_allowed("plugin:event|listen", label)) << label;
  }
}

// Plugin operations have no row in the command table, so the totals above do not cover them and
// they need their own check.
TEST(Permissions, PluginOperationsAreOnlyThoseThePageUses) {
  const char* main_ops[] = {"plugin:event|listen",       "plugin:event|unlisten",         "plugin:event|emit_to",
                            "plugin:path|resolve_directory", "plugin:window|close",        "plugin:window|destroy",
                            "plugin:window|start_dragging",  "plugin:window|toggle_maximize",
                            "plugin:window|request_user_attention"};
  for (const char* op : main_ops) EXPECT_TRUE(command_allowed(op, "main")) << op;
  for (const char* op : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit_to"})
    EXPECT_TRUE(command_allowed(op, "browser-controls")) << op;
  // These three are open to `main`, so the refusal shows that the plugin permissions are kept
  // separately for each view.
  for (const char* op : {"plugin:window|close", "plugin:window|destroy", "plugin:path|resolve_directory"})
    EXPECT_FALSE(command_allowed(op, "browser-controls")) << op;
  // Permission goes by the full operation name: a sibling such as `emit` next to `emit_to`, a
  // trailing blank, another case, or the bare plugin prefix is refused even to `main`.
  for (const char* op : {"plugin:event|emit", "plugin:dialog|open", "plugin:updater|check", "plugin:window|set_title",
                         "plugin:event|listen ", "Plugin:event|listen", "plugin:event", "plugin:"})
    EXPECT_FALSE(command_allowed(op, "main")) << op;
}

}  // namespace
}  // namespace velmar::catalogue
