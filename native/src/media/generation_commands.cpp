/*
 * Starts image jobs for an agent run and reports on them. `start` checks the request, takes the
 * run's cancel flag and the current epoch, enters the job in `ImageState` and posts `run_job` to
 * the blocking pool, answering without waiting for the image. The job then generates, stores the
 * image and records its outcome, which `status` reads on later requests. The flag and the epoch
 * tie these steps together: once the run is cancelled or the epoch has changed, a finished image
 * is no longer stored.
 */
#include "media/generation_commands.hpp"

#include <boost/asio/post.hpp>

#include "automation/mcp_state.hpp"
#include "fs/authorize.hpp"
#include "fs/pool_task.hpp"
#include "support/white_space.hpp"
#include "media/canvas_caller.hpp"
#include "media/image_generation.hpp"
#include "media/image_jobs.hpp"
#include "media/owner_publish.hpp"

namespace velmar::media {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using conversations::RunOwner;
using JsonResult = Result<Json, NativeError>;

constexpr std::size_t kMaxBriefBytes = 16'384;
constexpr std::size_t kMaxReferences = 3;

Result<RunOwner, NativeError> checked_owner(const StateRegistry& states, const Json& value) {
  auto owner = RunOwner::from_json(value);
  if (!owner) return fail(NativeError::invalid(owner.error()));
  VELMAR_TRY_VOID(owner->validate(states));
  return std::move(*owner);
}

// The PNG bytes of each reference, in order, from the owner's Images folder.
Result<std::vector<std::string>, NativeError> read_references(const StateRegistry& states, const RunOwner& owner,
                                                              const std::vector<std::string>& ids) {
  std::vector<std::string> references;
  for (const auto& id : ids) {
    // The id is checked before it becomes part of a path: only a UUID reaches `id + ".png"`, so it
    // cannot name another folder. The first reference that fails ends the whole request.
    VELMAR_TRY_VOID(check_image_id(id));
    VELMAR_TRY(GrantedPath document, authorize_existing_for_roles(states, owner.owner_path, kDocumentRoles));
    VELMAR_TRY(auto folder, image_folder_path(document));
    VELMAR_TRY(GrantedPath file, authorize_existing_for_roles(states, folder / (id + ".png"), kDocumentRoles));
    VELMAR_TRY(std::string bytes, read_png(file));
    references.push_back(std::move(bytes));
  }
  return references;
}

// Everything a job holds for its whole life.
struct JobInputs {
  // A plain pointer, because the registry is not owned here: it must outlive every job, and a job
  // can go on after its command has answered.
  const StateRegistry* states = nullptr;
  std::shared_ptr<automation::McpState> mcp;
  std::shared_ptr<ImageState> images;
  std::shared_ptr<ImageGeneration> generation;
  RunOwner owner;
  std::string id;
  std::string prompt;
  std::vector<std::string> references;
  CancelFlag cancel;
  std::uint64_t epoch = 0;
};

// Only while the page that started the job is still the ready one and the
// job is not cancelled; a cancelled job thus stores no image.
Result<ImageAsset, NativeError> publish_generated(const JobInputs& in, const std::string& base64) {
  return in.mcp->with_ready_epoch([&](std::uint64_t epoch) -> Result<ImageAsset, NativeError> {
    // Generation may have taken long, so the epoch is compared again: a job accepted in epoch 4 is
    // cancelled if the gate now reports epoch 5. The owner is validated and authorised anew for
    // the same reason.
    if (epoch != in.epoch || in.cancel->load()) return fail(NativeError::cancelled());
    VELMAR_TRY_VOID(in.owner.validate(*in.states));
    VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(*in.states, in.owner.owner_path, kDocumentRoles));
    return publish_for_owner(*in.states, owner, in.id, base64);
  });
}

Result<ImageAsset, NativeError> generate_and_publish(const JobInputs& in) {
  // This blocks for the whole agent run, so it stays outside the gate; only the storing is done
  // within it.
  VELMAR_TRY(std::string base64, in.generation->generate(in.prompt, in.cancel, in.references));
  return publish_generated(in, base64);
}

// Always records an outcome: a job left "running" would also hold one of
// the two running places until the process ends.
void run_job(const JobInputs& in) {
  Result<ImageAsset, NativeError> outcome = fail(NativeError::cancelled());
  try {
    outcome = generate_and_publish(in);
  } catch (...) {
    // Nobody waits for a posted task, so an exception has to become the job's error here.
    outcome = fail(join_error("Canvas image generation", std::current_exception()));
  }
  try {
    in.images->record(in.id, std::move(outcome));
  } catch (...) {
    // The map is poisoned now; its readers answer `cancelled` from here on.
  }
}

struct StartRequest {
  Json owner;
  std::string request_id;
  std::string job_id;
  std::string prompt;
  std::vector<std::string> reference_ids;
};

JsonResult start(CommandContext& ctx, const StartRequest& r) {
  const StateRegistry& states = ctx.states();
  VELMAR_TRY_VOID(check_image_id(r.job_id));
  // A brief of nothing but white space is refused, yet the limit counts the untrimmed bytes:
  // 16,384 pass, 16,385 do not.
  if (trim_white_space(r.prompt).empty() || r.prompt.size() > kMaxBriefBytes)
    return fail(NativeError::invalid("Give the image a brief of up to 16 KiB"));
  VELMAR_TRY(RunOwner owner, checked_owner(states, r.owner));
  if (r.reference_ids.size() > kMaxReferences) return fail(NativeError::invalid("Use up to three reference images"));
  VELMAR_TRY(std::vector<std::string> references, read_references(states, owner, r.reference_ids));
  auto mcp = states.try_get<automation::McpState>();
  auto images = states.try_get<ImageState>();
  auto generation = states.try_get<ImageGeneration>();
  // Without the bridge or the agent runs there is no run to generate for.
  if (!mcp || !images || !generation) return fail(NativeError::cancelled());
  using Accepted = std::pair<CancelFlag, std::uint64_t>;
  // Flag and epoch are taken in one gate call, so the flag belongs to the very epoch the job is
  // recorded with.
  VELMAR_TRY(Accepted accepted, mcp->with_ready_epoch([&](std::uint64_t epoch) -> Result<Accepted, NativeError> {
    VELMAR_TRY(CancelFlag flag, generation->run_flag(r.request_id, owner, epoch));
    return Accepted{std::move(flag), epoch};
  }));
  const ImageJob job{r.job_id};
  // The job must be in the map before it is posted: `record` drops an outcome whose id it does not
  // find, and a refused job must not run at all. The record and the job share one flag, so setting
  // it through the map also reaches `generate`.
  VELMAR_TRY_VOID(images->admit(Job{job, owner, accepted.first, accepted.second}));
  JobInputs inputs{&states, mcp, images, generation, std::move(owner), r.job_id, r.prompt,
                   std::move(references), accepted.first, accepted.second};
  // The body owns its inputs, since `start` may return while the job is still waiting for a
  // thread.
  auto body = [inputs = std::move(inputs)] { run_job(inputs); };
  boost::asio::post(ctx.runtime().blocking_pool(), std::move(body));
  return to_json(job);
}

JsonResult status(const StateRegistry& states, const std::string& job_id, const Json& owner_value) {
  VELMAR_TRY_VOID(check_image_id(job_id));
  VELMAR_TRY(RunOwner owner, checked_owner(states, owner_value));
  auto mcp = states.try_get<automation::McpState>();
  auto images = states.try_get<ImageState>();
  if (!mcp || !images) return fail(NativeError::cancelled());
  // The current epoch is handed on, so a job accepted in an earlier one can no longer be read.
  return mcp->with_ready_epoch([&](std::uint64_t epoch) -> JsonResult {
    VELMAR_TRY(ImageJob job, images->status(job_id, owner, epoch));
    return to_json(job);
  });
}

boost::asio::awaitable<Answer> generate_image(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  // The pool step uses `request` and `ctx` by reference; this coroutine waits for its answer,
  // which keeps the request alive until then.
  const StartRequest request{args.json("owner"), args.text("requestId"), args.text("jobId"), args.text("prompt"),
                             args.texts("referenceImageIds")};
  co_return co_await answer_from_pool(ctx, "Start Canvas image generation",
                                      [&]() -> JsonResult { return start(ctx, request); });
}

boost::asio::awaitable<Answer> image_status(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  const auto job_id = args.text("jobId");
  const Json owner = args.json("owner");
  // The owner check reads the disk.
  co_return co_await answer_from_pool(ctx, "Read Canvas image job",
                                      [&]() -> JsonResult { return status(ctx.states(), job_id, owner); });
}

}  // namespace

void register_generation_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::creator_generate_image, generate_image);
  table.task(CommandId::creator_image_status, image_status);
}

}  // namespace velmar::media
