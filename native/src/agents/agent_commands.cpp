/*
 * Answers the interface's requests to inspect the AI clients, sign in to one, run a turn and
 * cancel it. Each handler first turns away calls from a window other than "main". The three
 * coroutine handlers then check their arguments and look up shared state, and pass the slow part
 * as a closure to blocking, which runs it through the pool and turns its result or error into the
 * answer. Cancelling is a plain function that answers at once; the request id that a run was given
 * is what ties the two together.
 */
#include "agents/agent_commands.hpp"

#include <sys/stat.h>

#include "agents/discovery.hpp"
#include "agents/run_directory.hpp"
#include "agents/run_worker.hpp"
#include "fs/pool_task.hpp"
#include "support/white_space.hpp"

namespace velmar::agents {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

constexpr std::size_t kMaxPrompt = 65536;

NativeError not_main() { return NativeError::invalid("AI controls belong to the main webview"); }

bool from_other_window(const CommandArgs& args) { return args.calling_window() != "main"; }

// A blocking body whose escaped exception becomes `prefix` + its text.
// Callers pass named locals: GCC 12 destroys temporaries of a co_await
// expression twice.
template <class Fn>
boost::asio::awaitable<Answer> blocking(CommandContext& ctx, std::string prefix, Fn fn) {
  // Exceptions are caught inside the closure, so the pool task ends with an ordinary error result.
  // The prefix is copied, not moved, because run_pool_task is given it as well.
  auto guarded = [fn = std::move(fn), prefix]() mutable -> JsonResult {
    try {
      return fn();
    } catch (const std::exception& e) {
      return fail(NativeError::invalid(prefix + e.what()));
    } catch (...) {
      return fail(NativeError::invalid(prefix + "task failed"));
    }
  };
  auto r = co_await run_pool_task(ctx, prefix, std::move(guarded));
  if (!r) co_return answer_error(r.error());
  co_return Answer(std::move(*r));
}

boost::asio::awaitable<Answer> ai_cli_status(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return answer_error(not_main());
  std::string prefix = "Inspect AI clients: ";
  auto body = []() -> JsonResult { return status(); };
  co_return co_await blocking(ctx, std::move(prefix), std::move(body));
}

boost::asio::awaitable<Answer> ai_cli_login(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return answer_error(not_main());
  auto provider = read_provider(args.text("provider"));
  if (!provider) co_return answer_error(provider.error());
  auto settings = ctx.states().try_get<AgentSettings>();
  auto ai = ctx.states().try_get<AiState>();
  if (!settings || !ai) co_return answer_error(NativeError::invalid("AI session is unavailable"));
  std::string prefix = "Open CLI sign in: ";
  // The body owns copies of what it uses, so it needs nothing from `args` while it runs.
  auto body = [p = *provider, settings, ai]() -> JsonResult {
    auto program = executable(p);
    if (!program) return fail(NativeError::invalid("Install " + std::string(program_name(p)) + " before signing in"));
    VELMAR_TRY(RunDirectory folder, RunDirectory::create());
    VELMAR_TRY(std::string script, login_script(*program, p));
    // No space in the name: some terminals split their command line.
    const char* const name = "sign-in.sh";
    VELMAR_TRY_VOID(write_private(folder.path(), name, script));
    const auto path = folder.path() / name;
    // The terminal has to execute the script, so its owner needs the execute bit before open is
    // called.
    if (::chmod(path.c_str(), 0700) != 0) return fail(NativeError::io_errno("Prepare CLI sign in", path, errno));
    VELMAR_TRY_VOID(settings->terminal->open(path));
    // Handing the folder over comes last: when an earlier step fails, `folder` still owns it.
    // After the terminal has opened, the script must stay on disk for the shell to read, so the AI
    // state takes charge of the folder.
    VELMAR_TRY_VOID(ai->keep_folder(folder.keep()));
    return Json(nullptr);
  };
  co_return co_await blocking(ctx, std::move(prefix), std::move(body));
}

boost::asio::awaitable<Answer> ai_cli_run(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return answer_error(not_main());
  RunInput input;
  auto provider = read_provider(args.text("provider"));
  if (!provider) co_return answer_error(provider.error());
  input.provider = *provider;
  // Effort and profile are optional. An absent effort leaves the default of RunInput, while one
  // that is present but unknown is refused, not replaced.
  if (args.has("effort")) {
    auto effort = read_effort(args.text("effort"));
    if (!effort) co_return answer_error(effort.error());
    input.effort = *effort;
  }
  Profile profile = Profile::DocumentAssistant;
  if (args.has("profile")) {
    auto p = read_profile(args.text("profile"));
    if (!p) co_return answer_error(p.error());
    profile = *p;
  }
  auto owner = conversations::RunOwner::from_json(args.json("owner"));
  if (!owner) co_return answer_error(NativeError::invalid(owner.error()));
  input.owner = *owner;
  input.model = args.opt_text("model");
  input.prompt = args.text("prompt");
  input.request_id = args.text("requestId");
  input.project_token = args.opt_text("projectToken");

  // An explicit effort is refused for these two providers, so the user is not led to think that it
  // was applied.
  if ((input.provider == Provider::Gemini || input.provider == Provider::Xai) && input.effort != Effort::Auto)
    co_return answer_error(NativeError::invalid("Effort selection is available for Codex and Claude only."));
  // The profile is checked here but not passed on; from here the project token in `input` is the
  // only trace of it. Coding with an empty token is refused, and so is document assistance with a
  // token that is present but empty, because there mere presence counts.
  const bool coding_fits = profile == Profile::Coding
                               ? input.provider == Provider::OpenAi && input.project_token && !input.project_token->empty()
                               : !input.project_token;
  if (!coding_fits)
    co_return answer_error(NativeError::invalid(
        "Coding requires Codex and an explicitly selected local project; document assistance does not use project "
        "grants"));
  // Trimming serves only this test; the prompt is sent as it was typed. The limit counts bytes,
  // not characters: 65536 pass and 65537 are refused.
  if (trim_white_space(input.prompt).empty() || input.prompt.size() > kMaxPrompt)
    co_return answer_error(NativeError::invalid("The AI conversation must contain between 1 byte and 64 KiB"));

  auto settings = ctx.states().try_get<AgentSettings>();
  auto ai = ctx.states().try_get<AiState>();
  auto mcp = ctx.states().try_get<automation::McpState>();
  if (!settings || !ai) co_return answer_error(NativeError::invalid("AI session is unavailable"));
  if (!mcp) co_return answer_error(NativeError::invalid("MCP registry is unavailable"));
  std::string prefix = "AI worker ended unexpectedly: ";
  // `input` is moved into the body, so the handler must not read it after this point.
  auto body = [input = std::move(input), settings, ai, mcp]() -> JsonResult {
    return run_turn(*mcp, *ai, *settings, input);
  };
  co_return co_await blocking(ctx, std::move(prefix), std::move(body));
}

Answer ai_cli_cancel(CommandContext& ctx, const CommandArgs& args) {
  if (from_other_window(args)) return answer_error(not_main());
  const std::string id = args.text("requestId");
  bool cancelled = false;
  // Both registries are told, whatever the first one answers, so that tool access under this id is
  // cancelled even if the AI state does not know the run. The reply reports the AI state's result
  // alone.
  if (auto ai = ctx.states().try_get<AiState>()) cancelled = ai->cancel(id);
  if (auto mcp = ctx.states().try_get<automation::McpState>()) mcp->cancel_run(id);
  return Json(cancelled);
}

}  // namespace

void register_agent_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::ai_cli_status, ai_cli_status);
  table.task(CommandId::ai_cli_login, ai_cli_login);
  table.task(CommandId::ai_cli_run, ai_cli_run);
  table.main_thread(CommandId::ai_cli_cancel, ai_cli_cancel);
}

}  // namespace velmar::agents
