/*
 * Answers the page's image commands: import, whole read, info and thumbnail. Each handler first
 * refuses a call from another window, then gives its blocking work to `answer_image_step`, where
 * the owner path is authorised before the image is touched. The two commands that return picture
 * data share `image_content` and a limit of two permits, taken before the step starts. Import
 * accepts two kinds of source, turns both into Base64 and hands them to `publish_for_owner`.
 */
#include "media/media_commands.hpp"

#include "fs/authorize.hpp"
#include "media/canvas_caller.hpp"
#include "media/canvas_render_commands.hpp"
#include "media/canvas_images.hpp"
#include "media/generation_commands.hpp"
#include "media/image_steps.hpp"
#include "media/owner_publish.hpp"
#include "media/thumbnail.hpp"
#include "support/async_permits.hpp"

namespace velmar::media {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

// Whole images are up to 32 MiB: at most two whole images or thumbnails
// are read at once. The rest wait for a permit before the blocking pool,
// holding none of its threads meanwhile.
boost::asio::awaitable<AsyncPermits::Permit> image_read_permit() {
  // Static, so every call draws on the same two permits: with two reads under way, a third waits
  // here until one of their steps lets go.
  static const auto permits = std::make_shared<AsyncPermits>(2);
  auto waiting = permits->acquire();
  co_return co_await std::move(waiting);
}

// `Whole` sends the stored bytes as they are; the other two go through the renderer and differ
// only in the flag passed to `thumbnail`.
enum class Content { Whole, Thumbnail, DisplayPreview };

// The owner's image `id`, whole or reduced.
JsonResult image_content(const StateRegistry& states, const std::string& owner_path, const std::string& id,
                         Content content) {
  // Authorised inside the step, after any wait for a permit, so the grants are those in force when
  // the read runs.
  VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
  VELMAR_TRY(std::string bytes, read_image(owner, id));
  if (content == Content::Whole) return Json{{"data", encode_base64(bytes)}, {"mimeType", "image/png"}};
  // Looked up only once a reduced copy is needed, so a whole read works without a renderer
  // registered.
  auto rendering = states.try_get<CanvasRendering>();
  if (!rendering || !rendering->renderer) return fail(NativeError::invalid("The image thumbnail could not be prepared"));
  return thumbnail(*rendering->renderer, bytes, content == Content::DisplayPreview);
}

// The step captures this coroutine's locals by reference, so it has to be awaited here and must
// not outlive the frame. The read commands move their values into the step instead.
boost::asio::awaitable<Answer> import_image(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  const auto owner_path = args.text("ownerPath");
  const auto image_id = args.text("imageId");
  const auto source_path = args.opt_text("sourcePath");
  const auto image_data = args.opt_text("imageData");
  co_return co_await answer_image_step(ctx, JoinFailure::Cancelled, [&]() -> JsonResult {
    VELMAR_TRY_VOID(check_image_id(image_id));
    VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(ctx.states(), owner_path, kDocumentRoles));
    // Equal means both sources or neither were given, and both cases are refused. Past this line
    // exactly one is set, which is what makes `*image_data` valid in the else branch below.
    if (source_path.has_value() == image_data.has_value()) return fail(NativeError::invalid("Provide one image source"));
    std::string data;
    if (source_path) {
      // The owner's grant says nothing about the source file, so the source needs its own.
      VELMAR_TRY(GrantedPath source, authorize_existing_for_roles(ctx.states(), *source_path, kDocumentRoles));
      VELMAR_TRY(std::string bytes, read_png(source));
      // Encoded so that a file and page data reach `publish_for_owner` in the same form.
      data = encode_base64(bytes);
    } else {
      data = *image_data;
    }
    VELMAR_TRY(ImageAsset asset, publish_for_owner(ctx.states(), owner, image_id, data));
    return to_json(asset);
  });
}

boost::asio::awaitable<Answer> read_whole(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  const auto image_id = args.text("imageId");
  // Checked before the wait, so a malformed id is answered at once and never occupies a permit.
  if (auto checked = check_image_id(image_id); !checked) co_return answer_error(checked.error());
  auto waiting = image_read_permit();
  auto permit = co_await std::move(waiting);
  // The permit goes with the step and is given back when it ends.
  auto step = [&states = ctx.states(), owner_path = args.text("ownerPath"), image_id,
               permit = std::move(permit)]() -> JsonResult {
    return image_content(states, owner_path, image_id, Content::Whole);
  };
  co_return co_await answer_image_step(ctx, JoinFailure::Cancelled, std::move(step));
}

// Takes no permit, so it does not queue behind the two picture reads. The id check can therefore
// sit inside the step with the rest.
boost::asio::awaitable<Answer> read_info(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  auto step = [&states = ctx.states(), owner_path = args.text("ownerPath"), id = args.text("imageId")]() -> JsonResult {
    VELMAR_TRY_VOID(check_image_id(id));
    VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
    VELMAR_TRY(ImageInfo info, image_info(owner, id));
    return to_json(info);
  };
  co_return co_await answer_image_step(ctx, JoinFailure::Invalid, std::move(step));
}

boost::asio::awaitable<Answer> read_thumbnail(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  const auto image_id = args.text("imageId");
  if (auto checked = check_image_id(image_id); !checked) co_return answer_error(checked.error());
  // Leaving `displayPreview` out means the small thumbnail. The choice is fixed before the wait
  // and travels into the step by value.
  const auto content = args.opt_boolean("displayPreview").value_or(false) ? Content::DisplayPreview : Content::Thumbnail;
  auto waiting = image_read_permit();
  auto permit = co_await std::move(waiting);
  auto step = [&states = ctx.states(), owner_path = args.text("ownerPath"), image_id, content,
               permit = std::move(permit)]() -> JsonResult {
    return image_content(states, owner_path, image_id, content);
  };
  co_return co_await answer_image_step(ctx, JoinFailure::Invalid, std::move(step));
}

}  // namespace

// One call fills the table with all media commands: the four above, then those that the generation
// and canvas render code add themselves.
void register_media_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::creator_import_image, import_image);
  table.task(CommandId::creator_read_image, read_whole);
  table.task(CommandId::creator_read_thumbnail, read_thumbnail);
  table.task(CommandId::creator_image_info, read_info);
  register_generation_handlers(table);
  register_canvas_render_handlers(table);
}

}  // namespace velmar::media
