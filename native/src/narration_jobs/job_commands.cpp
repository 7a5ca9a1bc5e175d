/*
 * Starts narration jobs and reads back their status. The start command checks its arguments,
 * borrows the agent run's cancel flag and epoch through admit, enters the job in the registry and
 * spawns generate, then answers without waiting for any audio. Later read commands look the job up
 * in the same registry, under the owner they name and the epoch current at that moment.
 */
#include "narration_jobs/job_commands.hpp"

#include <utility>

#include "agents/run_worker.hpp"
#include "narration/command_answer.hpp"
#include "narration/input_json.hpp"
#include "narration/job_registry.hpp"
#include "narration_jobs/generate.hpp"

namespace velmar::narration {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using conversations::RunOwner;

using Admission = std::pair<JobCancelFlag, std::uint64_t>;

// The agent run's flag and the current epoch, for a valid owner whose run
// is active in this epoch and not cancelled.
Result<Admission, NativeError> admit(StateRegistry& states, const RunOwner& owner, const std::string& request_id) {
  VELMAR_TRY_VOID(owner.validate(states));
  auto mcp = states.try_get<automation::McpState>();
  auto ai = states.try_get<agents::AiState>();
  // Without the automation or agent state there is no run to borrow a flag from, so the request
  // ends as cancelled.
  if (!mcp || !ai) return fail(NativeError::cancelled());
  return agents::lend_run_token(*mcp, *ai, request_id, owner);
}

boost::asio::awaitable<Answer> start(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  auto input = narration_input_from_json(args.json("input"));
  if (!input) co_return answer_error(input.error());
  // Input and job ID are checked before admission, so a malformed request is answered without a
  // step on the pool.
  if (auto valid = validate(*input); !valid) co_return answer_error(valid.error());
  const std::string job_id = args.text("jobId");
  if (!is_job_id(job_id)) co_return answer_error(NativeError::invalid("Invalid narration job ID."));
  auto owner = RunOwner::from_json(args.json("owner"));
  if (!owner) co_return answer_error(NativeError::invalid(owner.error()));

  // The owner is copied into the step because the original is still needed for the registry entry
  // and the JobStart.
  auto admitting = pool_step(ctx, [&states = ctx.states(), owner = *owner, request_id = args.text("requestId")] {
    return admit(states, owner, request_id);
  });
  Result<Admission, NativeError> admitted = co_await std::move(admitting);
  if (!admitted) co_return answer_error(admitted.error());

  auto registry = ctx.states().try_get<JobRegistry>();
  if (!registry) co_return answer_error(NativeError::cancelled());
  Job job;
  job.status.id = job_id;
  job.status.total_sections = input->sections.size();
  job.owner = *owner;
  job.epoch = admitted->second;
  // The flag is reached through a pointer, so the registry entry, the running job and the agent
  // run share one flag: setting it stops the job at its next check.
  job.cancel = admitted->first;
  job.provider = input->provider;
  // Taken before the job is moved into the registry. The answer therefore shows the starting
  // status, whatever the spawned job has done since.
  const Json answer = to_json(job.status);
  // Accepted before the spawn, so a refused job never runs and generate finds an entry to record
  // its progress in.
  if (auto accepted = registry->accept(std::move(job)); !accepted) co_return answer_error(accepted.error());

  auto running = std::make_shared<const JobStart>(JobStart{&ctx.states(), &ctx.runtime(), std::move(*owner),
                                                           std::move(*input), job_id, admitted->second,
                                                           admitted->first, std::move(registry)});
  ctx.runtime().spawn([running] { return generate(running); });
  co_return answer;
}

boost::asio::awaitable<Answer> read(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  auto owner = RunOwner::from_json(args.json("owner"));
  if (!owner) co_return answer_error(NativeError::invalid(owner.error()));
  auto step = [&states = ctx.states(), owner = *owner, job_id = args.text("jobId")]() -> Result<Json, NativeError> {
    VELMAR_TRY_VOID(owner.validate(states));
    auto mcp = states.try_get<automation::McpState>();
    auto registry = states.try_get<JobRegistry>();
    if (!mcp || !registry) return fail(NativeError::cancelled());
    // The lookup happens inside the gate with the epoch it supplies, so the status is matched
    // against the current epoch and not one the page sent.
    return mcp->with_ready_epoch([&](std::uint64_t epoch) -> Result<Json, NativeError> {
      VELMAR_TRY(AudioJob job, registry->status(job_id, owner, epoch));
      return to_json(job);
    });
  };
  co_return co_await answer_step(ctx, std::move(step));
}

}  // namespace

void register_narration_job_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::narration_generate, start);
  table.task(CommandId::narration_job, read);
}

}  // namespace velmar::narration
