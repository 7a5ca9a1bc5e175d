/*
 * Answers the page's requests to draw canvas HTML, as a still picture or as a movie. Both
 * coroutines refuse bad sizes first, then give the renderer a reply sender as its callback context
 * and wait; `complete_snapshot` and `complete_export` take that sender back and answer through it.
 * An export has a pool step in between, which reads the narration, asks for the destination and
 * readies the encoder, so the renderer is called only with a finished `VideoExport`.
 */
#include "media/canvas_render_commands.hpp"

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "fs/file_dialog.hpp"
#include "fs/pool_task.hpp"
#include "media/canvas_caller.hpp"
#include "media/canvas_renderer.hpp"
#include "media/render_reply.hpp"
#include "narration/saved_reading.hpp"
#include "support/base64.hpp"
#include "support/utf8.hpp"

namespace velmar::media {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using Picture = std::optional<std::string>;
using Finished = std::pair<std::int32_t, std::string>;

constexpr std::size_t kMaxHtmlBytes = 0x5DD00000;
constexpr std::uint64_t kMaxViewSide = 1920;
constexpr std::uint64_t kMinViewWidth = 320;
constexpr std::uint64_t kMinViewHeight = 240;
constexpr std::size_t kMaxTitleBytes = 800;
constexpr double kMaxSeconds = 600;
// Longer than the renderer's own 10 s, so its failure arrives first.
constexpr auto kPreviewLimit = std::chrono::seconds(12);

Answer refuse(const char* message) { return answer_error(NativeError::invalid(message)); }

bool width_fits(std::uint64_t w) { return w >= kMinViewWidth && w <= kMaxViewSide; }
bool height_fits(std::uint64_t h) { return h >= kMinViewHeight && h <= kMaxViewSide; }
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// One null covers both a missing state and a state without a renderer, so callers test a single
// pointer.
std::shared_ptr<CanvasRendering> rendering_of(CommandContext& ctx) {
  auto rendering = ctx.states().try_get<CanvasRendering>();
  return rendering && rendering->renderer ? rendering : nullptr;
}

boost::asio::awaitable<Answer> inspect_preview(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  const std::uint64_t width = args.unsigned_int("width"), height = args.unsigned_int("height");
  std::string html = args.text("html");
  if (!height_fits(height) || !width_fits(width) || html.size() > kMaxHtmlBytes)
    co_return refuse("Preview exceeds its size limits");
  // The page goes to the renderer as a NUL-terminated string, so an inner NUL would cut it short.
  if (has_nul(html)) co_return refuse("Preview contains a null byte");
  auto rendering = rendering_of(ctx);
  if (!rendering) co_return refuse("Canvas preview failed");
  // The lambda takes over the HTML and shares the renderer. `release` gives the sender up to the
  // callback, which then has to delete it; the casts lose nothing, as both sides are at most 1920
  // by now.
  auto start = [renderer = rendering->renderer, html = std::move(html), width, height](auto sender) {
    renderer->snapshot(html.c_str(), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                       complete_snapshot, sender.release());
  };
  auto outcome = co_await await_reply<Picture>(rendering->clock, kPreviewLimit, std::move(start));
  using Kind = ReplyOutcome<Picture>::Kind;
  // Failures are told apart: no answer within 12 s, an end without any answer, and an answer that
  // carries no picture.
  if (outcome.kind == Kind::TimedOut) co_return refuse("Canvas preview timed out");
  if (outcome.kind != Kind::Sent) co_return refuse("Canvas preview failed");
  if (!*outcome.value) co_return refuse("Canvas preview could not be rendered");
  co_return Answer(Json{{"data", encode_base64(**outcome.value)}, {"mimeType", "image/jpeg"}});
}

struct ExportPlan {
  VideoExport video;
  std::string title;
};

// The checks every export passes before a file is read or a window shown.
std::optional<const char*> check_export(const CommandArgs& args, ExportPlan& plan) {
  // The caller fills in the HTML and title beforehand; the sizes are written to `plan` only after
  // every check has passed. An empty return means accepted, a text is the reason for refusal.
  const std::uint64_t width = args.unsigned_int("width"), height = args.unsigned_int("height");
  if (plan.video.html.size() > kMaxHtmlBytes || !width_fits(width) || !height_fits(height))
    return "Preview exceeds its size limits";
  // A movie size left out follows the view: 1280x720 without `outputWidth` and `outputHeight`
  // gives a 1280x720 movie. A view of 641x480 is within the limits but refused below for its odd
  // width.
  const std::uint64_t out_width = args.opt_unsigned_int("outputWidth").value_or(width);
  const std::uint64_t out_height = args.opt_unsigned_int("outputHeight").value_or(height);
  if (!width_fits(out_width) || !height_fits(out_height)) return "Preview exceeds its size limits";
  // Whole 2x2 blocks: the movie's colour samples cover two pixels each way.
  if (width % 2 || height % 2 || out_width % 2 || out_height % 2 || plan.title.size() > kMaxTitleBytes)
    return "Invalid video export dimensions or title";
  plan.video.width = static_cast<std::int32_t>(width);
  plan.video.height = static_cast<std::int32_t>(height);
  plan.video.output_width = static_cast<std::int32_t>(out_width);
  plan.video.output_height = static_cast<std::int32_t>(out_height);
  return std::nullopt;
}

// The narration's audio file and length, read and checked in full.
Result<Ok, NativeError> attach_narration(const StateRegistry& states, const std::string& owner,
                                         const std::string& audio_id, VideoExport& video) {
  VELMAR_TRY(Json read, narration::read_narration(states, owner, audio_id, true));
  const Json& asset = read["asset"];
  std::string path;
  double seconds = 0;
  if (auto p = asset.find("path"); p != asset.end() && p->is_string()) path = p->get<std::string>();
  if (auto d = asset.find("durationSeconds"); d != asset.end() && d->is_number()) seconds = d->get<double>();
  // NaN would pass both comparisons, since each is false for it, hence the separate finite test. A
  // missing or wrongly typed field still has its empty start value and is refused here too;
  // exactly 600 seconds is accepted.
  if (path.empty() || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxSeconds)
    return fail(NativeError::invalid("Invalid saved narration"));
  video.audio = path;
  video.duration = seconds;
  return Ok{};
}

// What the pool step answers: the destination chosen, or none when the
// dialog was dismissed.
using Chosen = Result<std::optional<std::filesystem::path>, NativeError>;

Chosen choose_destination(const StateRegistry& states, const std::string& title) {
  auto dialogs = states.try_get<FileDialogs>();
  if (!dialogs) return fail(NativeError::invalid("File dialogs are unavailable"));
  auto choice = dialogs->show({FileDialogRequest::Action::SaveFile, "Export video", suggested_movie_name(title),
                               "MPEG-4 movie", {"mp4"}});
  // No choice, an empty list and an entry without a path all count as a dismissal, not as an
  // error.
  if (!choice || choice->empty() || !choice->front().path) return std::optional<std::filesystem::path>{};
  return std::optional<std::filesystem::path>{*choice->front().path};
}

boost::asio::awaitable<Answer> export_video(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  ExportPlan plan;
  plan.video.html = args.text("html");
  plan.title = args.text("title");
  if (auto refused = check_export(args, plan)) co_return refuse(*refused);

  const auto audio_id = args.opt_text("audioId");
  auto rendering = rendering_of(ctx);
  // Runs on the pool, so it owns its inputs and only borrows the state registry. It is mutable
  // because `video` is completed in place and then moved out.
  auto prepare = [&states = ctx.states(), owner = args.text("ownerPath"), audio_id,
                  renderer = rendering ? rendering->renderer : nullptr, video = std::move(plan.video),
                  title = plan.title]() mutable -> Result<std::optional<VideoExport>, NativeError> {
    // Narration comes first so that the NUL check also covers the audio path, and both come before
    // the dialog, so nobody picks a file for an export that is then refused for its input.
    if (audio_id) VELMAR_TRY_VOID(attach_narration(states, owner, *audio_id, video));
    if (has_nul(video.html) || has_nul(title) || has_nul(video.audio.native()))
      return fail(NativeError::invalid("Video input contains a null byte"));
    VELMAR_TRY(auto destination, choose_destination(states, title));
    if (!destination) return std::optional<VideoExport>{};
    // Here on the pool, once a movie is wanted: the renderer's work on the
    // main thread then finds the encoder ready.
    if (renderer) VELMAR_TRY_VOID(renderer->prepare_video());
    video.destination = std::move(*destination);
    return std::optional<VideoExport>{std::move(video)};
  };
  auto prepared = co_await run_pool_task(ctx, "Canvas video export", std::move(prepare));
  if (!prepared) co_return answer_error(prepared.error());
  if (!*prepared) co_return Answer(Json(nullptr));
  if (!rendering) co_return answer_error(NativeError::cancelled());
  auto start = [renderer = rendering->renderer, video = std::move(**prepared)](auto sender) {
    renderer->export_video(video, complete_export, sender.release());
  };
  // The renderer ends every export itself, at the latest after an hour.
  auto outcome = co_await await_reply<Finished>(rendering->clock, std::nullopt, std::move(start));
  // There is no time limit here, so an end without an answer is reported as cancelled rather than
  // timed out.
  if (outcome.kind != ReplyOutcome<Finished>::Kind::Sent) co_return answer_error(NativeError::cancelled());
  auto& [code, text] = *outcome.value;
  // Code 0 gives the same null as a dismissed dialog above, 1 the saved path as a string, and any
  // other code an error with the renderer's text.
  if (code == 0) co_return Answer(Json(nullptr));
  if (code == 1) co_return Answer(Json(text));
  co_return answer_error(NativeError::invalid(text));
}

}  // namespace

void complete_snapshot(void* context, const std::uint8_t* bytes, std::size_t length) {
  // Owning the sender from the first line frees it on every path. `context` must therefore be a
  // released `ReplySender<Picture>`, and a second call with it would free it twice.
  std::unique_ptr<ReplySender<Picture>> sender(static_cast<ReplySender<Picture>*>(context));
  try {
    // An empty or oversized picture becomes an answer without one: 4,194,304 bytes pass, one more
    // does not. The bytes are copied into a string because the renderer's buffer is valid only
    // during the call.
    if (bytes && length >= 1 && length <= kMaxPictureBytes)
      sender->send(std::string(reinterpret_cast<const char*>(bytes), length));
    else
      sender->send(std::nullopt);
  } catch (...) {
    // Nothing may unwind into the renderer; the dropped sender reports it.
  }
}

void complete_export(void* context, std::int32_t code, const char* message) {
  std::unique_ptr<ReplySender<Finished>> sender(static_cast<ReplySender<Finished>*>(context));
  try {
    sender->send({code, message ? lossy_utf8(message) : std::string()});
  } catch (...) {
    // As above.
  }
}

std::string suggested_movie_name(std::string_view title) {
  std::string name(title);
  // Replacing byte by byte cannot damage UTF-8, where these ASCII values never occur inside a
  // longer sequence. "Q1/Q2: plan" becomes "Q1-Q2- plan.mp4", and an empty title gives just
  // ".mp4".
  for (char& c : name)
    if (c == '/' || c == ':' || c == '\n' || c == '\r') c = '-';
  return name + ".mp4";
}

void register_canvas_render_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::creator_inspect_preview, inspect_preview);
  table.task(CommandId::creator_export_video, export_video);
}

}  // namespace velmar::media
