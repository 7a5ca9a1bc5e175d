#include "fs/pool_task.hpp"
#include "skool/media_upload.hpp"
#include "skool/skool_state.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::skool {

void register_skool_upload_handler(catalogue::HandlerTable& table) {
  using catalogue::Answer;
  using catalogue::CommandContext;
  table.task(catalogue::CommandId::skool_upload_media,
             [](CommandContext& ctx, catalogue::CommandArgs args) -> boost::asio::awaitable<Answer> {
               auto state = ctx.states().try_get<SkoolState>();
               auto uploads = ctx.states().try_get<SkoolUploads>();
               if (!state || !uploads)
                 co_return answer_error(NativeError::unsupported("Skool posting is not available in this build"));
               SkoolUploadParts parts{state->api, *uploads, nullptr, nullptr};
               parts.progress = [&ctx](Json event) {
                 ctx.emit("skool-upload-progress", std::move(event), catalogue::EventTarget::all());
               };
               parts.run_blocking = [&ctx](std::function<Result<PreparedAttachment, NativeError>()> job)
                   -> boost::asio::awaitable<Result<PreparedAttachment, NativeError>> {
                 co_return co_await run_pool_task(ctx, "Prepare Skool upload", std::move(job));
               };
               auto upload = upload_attachment(parts, state->sessions, ctx.states(), args.text("path"),
                                               args.text("uploadId"));
               auto answer = co_await std::move(upload);
               if (!answer) co_return answer_error(answer.error());
               co_return Answer(std::move(*answer));
             });
}

}  // namespace velmar::skool
