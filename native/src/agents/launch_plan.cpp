/*
 * Builds the command lines of four agent programs from a model and three paths. plan has check
 * refuse bad input before it can reach an argument or a configuration file, then builds the
 * one-shot form. live_plan reworks that result for a streaming run, and coding_plan and image_plan
 * edit the live Codex arguments in turn, so a change early in the chain reaches the later plans.
 * apply_anthropic_effort extends a plan already built. capabilities stands apart and judges a
 * program by its version text.
 */
#include "agents/launch_plan.hpp"

#include <algorithm>

#include "agents/model_catalogue.hpp"
#include "agents/prompts.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::agents {

// coding_plan and image_plan find shell_tool, unified_exec and image_generation by exact spelling,
// so a name changed only here would stay disabled in their plans. A list shorter than the declared
// size would end in null pointers, which add would turn into strings.
const char* const kCodexDisabledFeatures[26] = {
    "shell_tool", "unified_exec", "apps", "hooks", "skill_mcp_dependency_install", "skill_search", "multi_agent",
    "multi_agent_v2", "plugins", "remote_plugin", "browser_use", "browser_use_external",
    "browser_use_full_cdp_access", "computer_use", "image_generation", "view_image", "code_mode", "memories", "goals",
    "sleep_tool", "workspace_dependencies", "tool_suggest", "auth_elicitation", "realtime_conversation",
    "default_mode_request_user_input", "request_permissions_tool"};

namespace {

NativeError paths_error() {
  return NativeError::invalid("AI CLI paths must be absolute UTF-8 paths without control characters");
}

// The test after C2 needs only an upper bound because path_text has already checked the encoding,
// and a continuation byte is at least 80. C2 85 is refused, while C2 A0 passes.
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

// No model and an empty model both come back as no value, and plan then adds no --model.
Result<std::optional<std::string>, NativeError> checked_model(const std::optional<std::string>& model) {
  if (!model || model->empty()) return std::optional<std::string>();
  if (!valid_model_id(*model))
    return fail(NativeError::invalid(
        "Choose a model ID of at most 128 ASCII letters, digits, dots, underscores, hyphens, slashes, or colons"));
  return model;
}

void add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// Codex reads the value after -c as TOML. The JSON form of a string or a list of strings is valid
// there too, so dump does the quoting, and a quote or backslash in a path cannot end the string
// early.
void config(std::vector<std::string>& args, const std::string& key, const nlohmann::json& value) {
  add(args, {"-c", key + "=" + value.dump()});
}

void disabled_features(std::vector<std::string>& args) {
  for (const char* f : kCodexDisabledFeatures) add(args, {"--disable", f});
  add(args, {"--enable", "code_mode_host"});
}

// Removes each adjacent pair (first, second) matched by the predicate.
template <class Match>
void remove_pairs(std::vector<std::string>& args, Match match) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 < args.size() && match(args[i], args[i + 1])) {
      // Steps over the second half as well. When shell_tool matches in --disable shell_tool
      // --disable apps, the pair --disable apps is left whole.
      ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  args = std::move(out);
}

struct Checked {
  std::optional<std::string> model;
  std::string executable, socket, run_folder;
  nlohmann::json entry;
};

// Stops at the first failure, the model before the paths. The JSON built later depends on these
// checks, since dump throws on broken UTF-8.
Result<Checked, NativeError> check(const std::optional<std::string>& model, const PlanPaths& paths) {
  VELMAR_TRY(auto m, checked_model(model));
  VELMAR_TRY(std::string exe, path_text(paths.executable));
  VELMAR_TRY(std::string socket, path_text(paths.socket));
  VELMAR_TRY(std::string folder, path_text(paths.run_folder));
  return Checked{std::move(m), exe, socket, folder, tool_server_entry(exe, socket)};
}

// Takes the place of all the exec arguments from plan. The model is not among them, although
// live_plan has checked it. The tool server is one inline table, whose enabled=true image_plan
// overrides.
std::vector<std::string> codex_live_args(const Checked& c) {
  std::vector<std::string> args{"app-server", "--stdio"};
  disabled_features(args);
  add(args, {"-c", "web_search=\"disabled\""});
  add(args, {"-c", "mcp_servers={velmar={command=" + nlohmann::json(c.executable).dump() +
                       ",args=" + c.entry["args"].dump() +
                       ",enabled=true,required=true,tool_timeout_sec=130,default_tools_approval_mode=\"approve\"}}"});
  add(args, {"-c", "sandbox_mode=\"read-only\"", "-c", "approval_policy=\"never\""});
  return args;
}

}  // namespace

Result<std::string, NativeError> path_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text) || !path.is_absolute() || has_control(text)) return fail(paths_error());
  return text;
}

nlohmann::json tool_server_entry(const std::string& executable, const std::string& socket) {
  return {{"args", {"--mcp-stdio", "--socket", socket}}, {"command", executable}};
}

// Nothing is written here: files holds relative names and contents, and they must be in run_folder
// before the program starts, since the Claude arguments name their file by its full path.
Result<CliPlan, NativeError> plan(Provider provider, const std::optional<std::string>& model, const PlanPaths& paths) {
  VELMAR_TRY(Checked c, check(model, paths));
  CliPlan out{std::string(program_name(provider)), {}, {}, {}};
  auto& args = out.args;
  switch (provider) {
    case Provider::OpenAi:
      add(args, {"exec", "--json", "--ephemeral", "--ignore-user-config", "--sandbox", "read-only",
                 "--skip-git-repo-check", "--color", "never"});
      disabled_features(args);
      add(args, {"-c", "web_search=\"disabled\""});
      config(args, "mcp_servers.velmar.command", c.executable);
      config(args, "mcp_servers.velmar.args", c.entry["args"]);
      add(args, {"-c", "mcp_servers.velmar.required=true", "-c", "mcp_servers.velmar.tool_timeout_sec=130", "-c",
                 "mcp_servers.velmar.default_tools_approval_mode=\"approve\"", "-"});
      break;
    case Provider::Anthropic:
      add(args, {"-p", "--output-format", "json", "--tools", "", "--strict-mcp-config", "--mcp-config",
                 (paths.run_folder / "velmar-mcp.json").native(), "--allowedTools", "mcp__velmar__*",
                 "--permission-mode", "dontAsk", "--no-session-persistence", "--no-chrome",
                 "--disable-slash-commands", "--max-turns", "20", "--settings", "{\"disableAllHooks\":true}"});
      out.files.emplace_back("velmar-mcp.json", nlohmann::json{{"mcpServers", {{"velmar", c.entry}}}}.dump());
      break;
    case Provider::Gemini: {
      add(args, {"-p", "Respond to the conversation supplied on standard input.", "--output-format", "json",
                 "--allowed-mcp-server-names", "velmar", "--extensions", "none", "--skip-trust", "--approval-mode",
                 "default"});
      // trust lets the server's tools run without a confirmation prompt. It is set on a copy, so
      // the checked entry stays as it was.
      nlohmann::json server = c.entry;
      server["trust"] = true;
      nlohmann::json settings = {
          {"admin", {{"extensions", {{"enabled", false}}}}},
          {"hooksConfig", {{"enabled", false}}},
          {"mcpServers", {{"velmar", server}}},
          {"skills", {{"enabled", false}}},
          {"tools", {{"callCommand", ""}, {"core", {"mcp_velmar_*"}}, {"discoveryCommand", ""}}}};
      out.files.emplace_back(".gemini/settings.json", settings.dump());
      break;
    }
    case Provider::Xai:
      // path_text accepts ${, so Grok needs a test of its own. A path such as /tmp/${x}/app fails
      // here but passes for the other providers.
      if (c.executable.find("${") != std::string::npos || c.socket.find("${") != std::string::npos)
        return fail(NativeError::invalid("Grok cannot use MCP paths containing ${"));
      add(args, {"--no-auto-update", "--prompt-file", "/dev/stdin", "--verbatim", "--output-format", "json", "--tools",
                 "", "--no-plan", "--no-subagents", "--no-memory", "--disable-web-search", "--permission-mode",
                 "dontAsk", "--allow", "MCPTool(velmar__*)", "--max-turns", "20", "--trust"});
      out.environment.emplace_back("GROK_DISABLE_AUTOUPDATER", "1");
      // JSON quoting also serves for these TOML strings, because control characters have been
      // refused by now.
      out.files.emplace_back(".grok/config.toml", "[mcp_servers.velmar]\ncommand = " +
                                                      nlohmann::json(c.executable).dump() + "\nargs = " +
                                                      c.entry["args"].dump() +
                                                      "\nstartup_timeout_sec = 30\ntool_timeout_sec = 130\n");
      break;
  }
  if (c.model) add(args, {"--model", *c.model});
  return out;
}

// Runs plan first, so a bad model or path is reported even for a provider that is then refused.
// Only the Claude branch reads session_id.
Result<CliPlan, NativeError> live_plan(Provider provider, const std::optional<std::string>& model,
                                       const PlanPaths& paths, const std::optional<std::string>& session_id) {
  VELMAR_TRY(CliPlan out, plan(provider, model, paths));
  switch (provider) {
    case Provider::OpenAi: {
      VELMAR_TRY(Checked c, check(model, paths));
      out.args = codex_live_args(c);
      return out;
    }
    case Provider::Anthropic: {
      auto& args = out.args;
      // A session that was never saved could not be resumed, so the flag set by plan has to go.
      args.erase(std::remove(args.begin(), args.end(), "--no-session-persistence"), args.end());
      auto format = std::find(args.begin(), args.end(), "--output-format");
      if (format != args.end() && format + 1 != args.end()) *(format + 1) = "stream-json";
      add(args, {"--verbose", "--include-partial-messages", "--restricted", "--setting-sources", ""});
      if (session_id) {
        if (!safe_session_id(*session_id)) return fail(NativeError::invalid("Invalid local provider session"));
        add(args, {"--resume", *session_id});
      }
      return out;
    }
    default:
      return fail(NativeError::invalid("This CLI uses saved history without native resume"));
  }
}

Result<CliPlan, NativeError> coding_plan(const std::optional<std::string>& model, const PlanPaths& paths,
                                         const std::filesystem::path& workspace) {
  VELMAR_TRY(std::string root, path_text(workspace));
  VELMAR_TRY(CliPlan out, live_plan(Provider::OpenAi, model, paths, std::nullopt));
  // The read-only sandbox and the two disable flags are taken out before their opposites go in, so
  // the program never gets both. Web search, the approval policy and the other disabled features
  // stay as live_plan set them.
  remove_pairs(out.args, [](const std::string& a, const std::string& b) {
    return (a == "--disable" && (b == "shell_tool" || b == "unified_exec")) ||
           (a == "-c" && b.rfind("sandbox_mode=", 0) == 0);
  });
  // The workspace is the one writable root given. Without the two exclude settings,
  // workspace-write would also allow writes to /tmp and the TMPDIR folder.
  add(out.args, {"-c", "features.shell_tool=true", "-c", "features.unified_exec=true", "-c",
                 "sandbox_mode=\"workspace-write\"", "-c",
                 "sandbox_workspace_write.writable_roots=[" + nlohmann::json(root).dump() + "]", "-c",
                 "sandbox_workspace_write.network_access=false", "-c", "sandbox_workspace_write.exclude_slash_tmp=true",
                 "-c", "sandbox_workspace_write.exclude_tmpdir_env_var=true"});
  return out;
}

Result<CliPlan, NativeError> image_plan(const PlanPaths& paths) {
  VELMAR_TRY(CliPlan out, live_plan(Provider::OpenAi, std::nullopt, paths, std::nullopt));
  remove_pairs(out.args,
               [](const std::string& a, const std::string& b) { return a == "--disable" && b == "image_generation"; });
  // Has to follow the table that set enabled=true, because the later value wins.
  add(out.args, {"--enable", "image_generation", "-c", "mcp_servers.velmar.enabled=false"});
  return out;
}

// Auto adds nothing and skips the lookup. For other efforts a missing model is looked up as an
// empty ID. A refused effort leaves the plan unchanged.
Result<Ok, NativeError> apply_anthropic_effort(CliPlan& plan, const std::optional<std::string>& model, Effort effort) {
  if (effort == Effort::Auto) return Ok{};
  const std::string name(effort_name(effort));
  const auto allowed = anthropic_efforts(model.value_or(""));
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
    return fail(NativeError::invalid(
        "This Claude model does not support the selected effort. Choose Automatic or an effort listed for a "
        "versioned model."));
  add(plan.args, {"--effort", name});
  return Ok{};
}

namespace {

// A word of three dot-separated unsigned 32-bit decimal numbers.
std::optional<std::array<std::uint64_t, 3>> version_word(std::string_view word) {
  std::array<std::uint64_t, 3> parts{};
  std::size_t part = 0, start = 0;
  for (std::size_t k = 0; k <= word.size(); ++k) {
    if (k < word.size() && word[k] != '.') continue;
    std::string_view digits = word.substr(start, k - start);
    if (part == 3 || digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    // Leading zeros do not change the number; what is left must fit.
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // stoull cannot overflow on ten digits, but 4294967296 has ten and is still too large for 32
    // bits, hence the second test.
    if (digits.size() > 10) return std::nullopt;
    parts[part] = std::stoull(std::string(digits));
    if (parts[part] > 0xffffffffULL) return std::nullopt;
    ++part;
    start = k + 1;
  }
  if (part != 3) return std::nullopt;
  return parts;
}

}  // namespace

Capabilities capabilities(Provider provider, std::string_view text) {
  std::optional<std::array<std::uint64_t, 3>> version;
  for (std::string_view word : split_white_space(text))
    if ((version = version_word(word))) break;
  bool supported = false;
  if (version) {
    const auto [major, minor, patch] = *version;
    if (provider == Provider::OpenAi) supported = major == 0 && minor >= 155;
    if (provider == Provider::Anthropic) supported = major == 2 && ((minor == 1 && patch >= 248) || minor >= 2);
  }
  return {supported, supported};
}

}  // namespace velmar::agents
