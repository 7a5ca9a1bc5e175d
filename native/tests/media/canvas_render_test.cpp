// The canvas commands that reach the renderer (preview, video export,
// thumbnails) and the image information, over a scripted renderer and
// save dialog: every limit is checked before the renderer is called, and
// each answer of the renderer becomes the command's answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "conversations/conversation_world.hpp"
#include "fs/file_dialog.hpp"
#include "media/canvas_render_commands.hpp"
#include "media/fake_canvas_renderer.hpp"
#include "media/media_commands.hpp"
#include "media/render_reply.hpp"
#include "narration/narration_world.hpp"
#include "support/running_context.hpp"
#include "support/file_bytes.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
constexpr const char* kRenderImageId = "0b1c2d3e-4f50-4a61-b728-39404a5b6c7d";
// Well formed but not saved by the tests that use it, so it stands for a narration that isn't
// there.
constexpr const char* kRenderAudioId = "1c2d3e4f-5061-4b72-8839-4a5b6c7d8e9f";

// Builds the start of a PNG: 8 signature bytes, the IHDR length and type, then width and height,
// 24 bytes in all. The rest is zero filler up to `size`. The default of 33 is signature 8, length
// 4, type 4, data 13 and checksum 4, with the checksum left at zero; a smaller size cuts the
// header short.
std::string render_png_header(std::uint32_t width, std::uint32_t height, std::size_t size = 33) {
  // The length is given because the literal holds null bytes; without it the string would end
  // after the 8 signature bytes.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers high byte first: 4096 becomes 00 00 10 00.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((v >> shift) & 0xff));
  bytes.resize(size, '\0');
  return bytes;
}

// Stands in for the user at the save dialog: `answer` is the chosen path, and an empty `answer` is
// a dismissal.
class ScriptedSaveDialog final : public FileDialogs {
 public:
  // The request is recorded before the answer is looked at, so dismissed dialogs count in `asked`
  // too. The lock is there because commands may run on another thread than the test's.
  DialogChoice show(const FileDialogRequest& request) override {
    std::lock_guard guard(lock);
    asked.push_back(request);
    if (!answer) return std::nullopt;
    return std::vector<DialogSelection>{{*answer, ""}};
  }
  std::mutex lock;
  std::vector<FileDialogRequest> asked;
  std::optional<fs::path> answer;
};

class CanvasRender : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    media::register_media_handlers(handlers);
    // Rendering gets the manual clock, so a timeout passes only when a test advances it and not in
    // real time.
    ctx.states().manage(std::make_shared<media::CanvasRendering>(media::CanvasRendering{renderer, clock}));
    // The type is spelled out so that the dialog is registered as the interface, not as the
    // scripted class.
    ctx.states().manage<FileDialogs>(dialog);
  }
  // The default size is the smallest that is accepted: 319 wide or 239 high is already refused.
  Json preview(const std::string& html, std::uint64_t width = 320, std::uint64_t height = 240) {
    return {{"html", html}, {"width", width}, {"height", height}};
  }
  // A valid export unless `extra` breaks it. The output size is left out, so the command has to
  // fall back on the width and height.
  Json movie(Json extra = Json::object()) {
    Json args{{"ownerPath", (root / "notes.md").string()}, {"html", "<p>hi</p>"}, {"title", "Tour"},
              {"width", 640}, {"height", 480}};
    // Keys in `extra` replace those above and new ones are added, so a case names just the field
    // it is about.
    args.update(extra);
    return args;
  }

  std::shared_ptr<test::FakeCanvasRenderer> renderer = std::make_shared<test::FakeCanvasRenderer>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ScriptedSaveDialog> dialog = std::make_shared<ScriptedSaveDialog>();
};

TEST_F(CanvasRender, PreviewLimitsAreCheckedBeforeRendering) {
  // With a picture set the fake answers inside the snapshot call, so no case here has to move the
  // clock.
  renderer->picture = std::optional<std::string>("jpeg");
  const struct {
    Json args;
    const char* error;  // null: rendered
  } cases[] = {
      {preview("<p>a</p>", 320, 240), nullptr},
      {preview("<p>a</p>", 1920, 1920), nullptr},
      {preview("<p>a</p>", 1001, 241), nullptr},  // no evenness rule for a still
      {preview("<p>a</p>", 319, 240), "Preview exceeds its size limits"},
      {preview("<p>a</p>", 1921, 240), "Preview exceeds its size limits"},
      {preview("<p>a</p>", 320, 239), "Preview exceeds its size limits"},
      {preview("<p>a</p>", 320, 1921), "Preview exceeds its size limits"},
      {preview(std::string("<p>a\0b</p>", 10)), "Preview contains a null byte"},
  };
  // Counts the accepted cases so far. The renderer's list must have the same length after each
  // case, so a refused preview that still reached the renderer shows at once: it goes 1, 2, 3 and
  // then stays at 3.
  std::size_t rendered = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = call("creator_inspect_preview", c.args);
    if (!c.error) {
      ASSERT_TRUE(answer.ok()) << answer.error().dump();
      EXPECT_EQ(*answer, (Json{{"data", encode_base64("jpeg")}, {"mimeType", "image/jpeg"}}));
      ++rendered;
    } else {
      EXPECT_EQ(test::error_of(answer), test::invalid(c.error));
    }
    EXPECT_EQ(renderer->snapshots.size(), rendered);
  }
  // The third accepted case: the odd width arrives as it was sent, not rounded to an even one.
  EXPECT_EQ(renderer->snapshots[2].width, 1001);
  EXPECT_EQ(renderer->snapshots[2].html, "<p>a</p>");
}

TEST_F(CanvasRender, PreviewAnswersFollowTheRenderer) {
  // One byte over the limit; the last case below has exactly the limit and is accepted.
  const std::string big(media::kMaxPictureBytes + 1, 'x');
  const struct {
    std::optional<std::string> picture;
    const char* error;
  } cases[] = {
      {std::nullopt, "Canvas preview could not be rendered"},
      {std::string(), "Canvas preview could not be rendered"},
      {big, "Canvas preview could not be rendered"},
      {std::string(media::kMaxPictureBytes, 'j'), nullptr},
  };
  for (const auto& c : cases) {
    // The fake's field is an optional within an optional. Assigning an empty `c.picture` still
    // fills the outer one, so the fake answers with a null picture; were the outer one empty, it
    // would keep the call and the command would wait on the manual clock.
    renderer->picture = c.picture;
    auto answer = call("creator_inspect_preview", preview("<p>a</p>"));
    if (c.error)
      EXPECT_EQ(test::error_of(answer), test::invalid(c.error));
    else
      EXPECT_TRUE(answer.ok());
  }
}

TEST_F(CanvasRender, APreviewThatNeverComesTimesOutAndALostOneFails) {
  // No picture is scripted, so the fake keeps the callback and the command blocks. It therefore
  // runs on its own thread while this one drives the clock.
  auto pending = std::async(std::launch::async, [&] { return call("creator_inspect_preview", preview("<p>a</p>")); });
  // The clock may be advanced only once the command is waiting on it; time that passed before
  // would not count towards its timeout.
  ASSERT_TRUE(clock->wait_parked(1, std::chrono::seconds(20)));
  EXPECT_EQ(clock->advance(std::chrono::seconds(11)).ended, 0u) << "still waiting after 11 s";
  // The twelfth second ends exactly one wait, which puts the timeout above 11 s and at most at 12
  // s.
  EXPECT_EQ(clock->advance(std::chrono::seconds(1)).ended, 1u);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(test::error_of(pending.get()), test::invalid("Canvas preview timed out"));
  // The late picture is discarded by the callback.
  auto& late = renderer->snapshots.at(0);
  // The context has to outlive the command that timed out, because the renderer still holds it and
  // may answer at any later time.
  late.done(late.context, reinterpret_cast<const std::uint8_t*>("j"), 1);

  // A renderer that gives up the context without a picture.
  auto lost = std::async(std::launch::async, [&] { return call("creator_inspect_preview", preview("<p>b</p>")); });
  // The second snapshot is read right after this, so the test relies on the command handing it to
  // the renderer before it starts to wait.
  ASSERT_TRUE(clock->wait_parked(2, std::chrono::seconds(20)));
  {
    std::lock_guard guard(renderer->lock);
    // The context is a heap-allocated sender owned by the renderer's side. Destroying it without a
    // reply ends the wait with no advance of the clock, hence "failed" and not "timed out". The
    // cast must name the very type the command created, since a void pointer no longer carries it.
    delete static_cast<media::ReplySender<std::optional<std::string>>*>(renderer->snapshots.at(1).context);
  }
  ASSERT_EQ(lost.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(test::error_of(lost.get()), test::invalid("Canvas preview failed"));
}

// The cases also fix the order of the checks: 319 is both too small and odd, yet the size limit
// answers. To reach the evenness rule a value must be in range, as 1001 and 241 are.
TEST_F(CanvasRender, ExportLimitsAreCheckedBeforeAnythingIsShown) {
  const struct {
    Json extra;
    const char* error;
  } cases[] = {
      {{{"width", 319}}, "Preview exceeds its size limits"},
      {{{"height", 1922}}, "Preview exceeds its size limits"},
      {{{"outputWidth", 0}}, "Preview exceeds its size limits"},
      {{{"outputHeight", 1921}}, "Preview exceeds its size limits"},
      {{{"width", 1001}}, "Invalid video export dimensions or title"},
      {{{"outputHeight", 241}}, "Invalid video export dimensions or title"},
      {{{"title", std::string(801, 't')}}, "Invalid video export dimensions or title"},
      {{{"html", std::string("a\0b", 3)}}, "Video input contains a null byte"},
      {{{"title", std::string("a\0b", 3)}}, "Video input contains a null byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    EXPECT_EQ(test::error_of(call("creator_export_video", movie(c.extra))), test::invalid(c.error));
  }
  // Both lists grow over the whole loop, so one look at the end covers each case.
  EXPECT_TRUE(dialog->asked.empty());
  EXPECT_TRUE(renderer->exports.empty());
}

TEST_F(CanvasRender, ExportAsksWhereAndPassesTheRenderersAnswer) {
  // Dismissed: null, and the renderer is never started.
  auto dismissed = call("creator_export_video", movie({{"title", std::string(800, 'a')}}));
  ASSERT_TRUE(dismissed.ok()) << dismissed.error().dump();
  // Dismissing the dialog is a success with a null answer, not an error.
  EXPECT_EQ(*dismissed, Json(nullptr));
  EXPECT_TRUE(renderer->exports.empty());

  dialog->answer = root / "out.mp4";
  const struct {
    // The renderer's code picks the kind of answer: 1 returns the text as the path, 0 returns
    // null, and -1 turns the text into the error message.
    std::int32_t code;
    const char* text;
    // The path in the first case differs from the one chosen in the dialog, which proves that the
    // renderer's text is returned. In the last case the byte ff is not valid UTF-8 and comes back
    // as the replacement character, ef bf bd.
    Json want;  // the answer, or the error's message
    bool ok;
  } cases[] = {
      {1, "/chosen/out.mp4", Json("/chosen/out.mp4"), true},
      {0, "", Json(nullptr), true},
      {-1, "Video export timed out.", Json("Video export timed out."), false},
      {-1, "\xff broken", Json("\xef\xbf\xbd broken"), false},
  };
  for (const auto& c : cases) {
    renderer->finished = std::pair{c.code, std::string(c.text)};
    auto answer = call("creator_export_video", movie({{"title", "Q1: plan/v2\r\nend"}, {"outputWidth", 1280}}));
    if (c.ok) {
      ASSERT_TRUE(answer.ok()) << answer.error().dump();
      EXPECT_EQ(*answer, c.want);
    } else {
      EXPECT_EQ(test::error_of(answer), test::invalid(c.want.get<std::string>()));
    }
  }
  // One dismissed dialog and four answered ones: a renderer that fails has still been preceded by
  // the question.
  ASSERT_EQ(dialog->asked.size(), 5u);
  // The colon, the slash, the carriage return and the line feed each become one dash, so the line
  // break gives two. Spaces stay.
  EXPECT_EQ(dialog->asked.back().suggested_name, "Q1- plan-v2--end.mp4");
  EXPECT_EQ(dialog->asked.back().action, FileDialogRequest::Action::SaveFile);
  EXPECT_EQ(dialog->asked.back().filter_extensions, std::vector<std::string>{"mp4"});
  const auto& sent = renderer->exports.back().request;
  EXPECT_EQ(sent.destination, root / "out.mp4");
  EXPECT_EQ(sent.html, "<p>hi</p>");
  // Only the output width was given; the output height falls back on the height, 480.
  EXPECT_EQ((std::array{sent.width, sent.height, sent.output_width, sent.output_height}),
            (std::array{640, 480, 1280, 480}));
  // Without an audio ID the renderer gets an empty path and a length of 0.
  EXPECT_TRUE(sent.audio.empty());
  EXPECT_EQ(sent.duration, 0);
}

TEST_F(CanvasRender, TheEncoderIsMadeReadyOnThePoolOnceTheDestinationIsChosen) {
  // The fake calls this inside `prepare_video`, on the thread that runs the preparation, so it
  // tells where that work was put.
  renderer->on_blocking_pool = [this] { return ctx.runtime().blocking_pool().get_executor().running_in_this_thread(); };
  // Dismissed: nothing is made ready.
  auto dismissed = call("creator_export_video", movie());
  ASSERT_TRUE(dismissed.ok()) << dismissed.error().dump();
  EXPECT_TRUE(renderer->preparations.empty());

  dialog->answer = root / "out.mp4";
  renderer->finished = std::pair{1, (root / "out.mp4").string()};
  auto made = call("creator_export_video", movie());
  ASSERT_TRUE(made.ok()) << made.error().dump();
  ASSERT_EQ(renderer->preparations.size(), 1u);
  EXPECT_TRUE(renderer->preparations[0].on_blocking_pool);
  // The fake notes how many exports had begun when it was asked to prepare; 0 proves the order of
  // the two calls.
  EXPECT_EQ(renderer->preparations[0].exports_before, 0u) << "the export started before the encoder was ready";
  EXPECT_EQ(renderer->exports.size(), 1u);

  // A failed preparation is the export's answer, and no export starts.
  renderer->preparation_failure = NativeError::invalid("MP4 encoding is unavailable.");
  auto failed = call("creator_export_video", movie());
  EXPECT_EQ(test::error_of(failed), test::invalid("MP4 encoding is unavailable."));
  // The preparation runs for each export; an earlier success is not remembered.
  EXPECT_EQ(renderer->preparations.size(), 2u);
  EXPECT_EQ(renderer->exports.size(), 1u);
  // The dialog comes before the preparation, so the export that failed had asked for its
  // destination as well.
  EXPECT_EQ(dialog->asked.size(), 3u);
}

TEST_F(CanvasRender, AnExportWithAMissingNarrationFailsWithTheReadsError) {
  // The owner exists, so the narration is the thing that is missing.
  make_owner();
  auto answer = call("creator_export_video", movie({{"audioId", kRenderAudioId}}));
  ASSERT_FALSE(answer.ok());
  // That message belongs to the check of the stored length; here the read has to fail earlier,
  // with an error of its own.
  EXPECT_NE(test::error_of(answer), test::invalid("Invalid saved narration"));
  EXPECT_TRUE(dialog->asked.empty());
}

TEST_F(CanvasRender, AnExportWhoseRendererLetsGoIsCancelled) {
  dialog->answer = root / "out.mp4";
  // `finished` is not set, so the fake keeps the export's context and the command stays pending.
  auto pending = std::async(std::launch::async, [&] { return call("creator_export_video", movie()); });
  // Polls in real time until the export arrives. The lock is let go before each sleep, since
  // `export_video` needs it to record the call.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard guard(renderer->lock);
      if (!renderer->exports.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard guard(renderer->lock);
  ASSERT_EQ(renderer->exports.size(), 1u) << "the renderer was never asked";
  // Dropping the sender unanswered ends the export as cancelled, whereas a preview dropped the
  // same way fails with a message.
  delete static_cast<media::ReplySender<std::pair<std::int32_t, std::string>>*>(renderer->exports[0].context);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(test::error_of(pending.get()), (Json{{"code", "cancelled"}}));
}

TEST_F(CanvasRender, ThumbnailsAskForTheirSideAndBoundWhatComesBack) {
  auto owner = make_owner();
  // The image is nothing but a header, which is enough here: the fake renderer ignores the bytes
  // it is given.
  ASSERT_TRUE(call("creator_import_image",
                   {{"ownerPath", owner.string()}, {"imageId", kRenderImageId}, {"imageData", encode_base64(render_png_header(9, 9))}})
                  .ok());
  const Json args{{"ownerPath", owner.string()}, {"imageId", kRenderImageId}};
  renderer->thumbnail_bytes = "small png";
  auto small = call("creator_read_thumbnail", args);
  ASSERT_TRUE(small.ok()) << small.error().dump();
  EXPECT_EQ(*small, (Json{{"data", encode_base64("small png")}, {"mimeType", "image/png"}}));
  Json display = args;
  display["displayPreview"] = true;
  ASSERT_TRUE(call("creator_read_thumbnail", display).ok());
  display["displayPreview"] = nullptr;
  ASSERT_TRUE(call("creator_read_thumbnail", display).ok());
  // A missing and a null `displayPreview` both ask for 144 pixels; only true asks for 1000.
  EXPECT_EQ(renderer->sides, (std::vector<std::uint32_t>{144, 1000, 144}));

  // The fake turns the empty string into a null picture, so this covers both no picture and one
  // byte too many.
  for (const std::string& bad : {std::string(), std::string(media::kMaxPictureBytes + 1, 'p')}) {
    renderer->thumbnail_bytes = bad;
    EXPECT_EQ(test::error_of(call("creator_read_thumbnail", args)),
              test::invalid("The image thumbnail could not be prepared"));
  }
  renderer->thumbnail_bytes = std::string(media::kMaxPictureBytes, 'p');
  EXPECT_TRUE(call("creator_read_thumbnail", args).ok());
}

// Two reads run at once; the ones queued behind them wait without holding a
// thread of the blocking pool, so other blocking work still gets through.
TEST_F(CanvasRender, QueuedImageReadsLeaveThePoolFree) {
  auto owner = make_owner();
  ASSERT_TRUE(call("creator_import_image",
                   {{"ownerPath", owner.string()}, {"imageId", kRenderImageId}, {"imageData", encode_base64(render_png_header(9, 9))}})
                  .ok());
  std::mutex lock;
  std::condition_variable changed;
  // `most` keeps the highest number of reads seen inside the hook at one time.
  int running = 0, most = 0;
  bool open = false;
  renderer->thumbnail_bytes = "small png";
  // The fake calls this after releasing its own lock; otherwise a second read could not get in
  // while the first is held.
  renderer->while_thumbnailing = [&] {
    std::unique_lock guard(lock);
    most = std::max(most, ++running);
    changed.notify_all();
    // Waiting releases the lock, so the next read can enter and be counted. The 60 s bound lets a
    // failing run end.
    changed.wait_for(guard, std::chrono::seconds(60), [&] { return open; });
    --running;
  };
  const Json args{{"ownerPath", owner.string()}, {"imageId", kRenderImageId}};
  // Declared after the state the hook uses, so it is destroyed first: a future from `std::async`
  // waits for its thread, and on an early return the reads must be over before that state goes.
  std::vector<std::future<catalogue::Answer>> reads;
  // More than the pool has threads (the test runtime has four).
  for (int i = 0; i < 6; ++i)
    reads.push_back(std::async(std::launch::async, [&] { return call("creator_read_thumbnail", args); }));
  {
    std::unique_lock guard(lock);
    // Both places are now taken and the other four reads have to queue. If queued reads held
    // threads, two of them would fill the pool of four and the next call would get none.
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return running == 2; }));
  }
  auto info = std::async(std::launch::async, [&] { return call("creator_image_info", args); });
  // Only stored here and checked after the reads are let go, so the held reads are released
  // whatever the result.
  const bool through = info.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    std::lock_guard guard(lock);
    open = true;
  }
  changed.notify_all();
  EXPECT_TRUE(through) << "the image information waited behind the queued reads";
  for (auto& read : reads) {
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(read.get().ok());
  }
  EXPECT_TRUE(info.get().ok());
  EXPECT_EQ(most, 2);
}

TEST_F(CanvasRender, ImageInfoReadsOnlyTheHeader) {
  auto owner = make_owner();
  // Images lie in a folder named after the owner file without its extension.
  const fs::path file = root / "notes" / "Images" / (std::string(kRenderImageId) + ".png");
  const Json args{{"ownerPath", owner.string()}, {"imageId", kRenderImageId}};
  // With no folder the error names the folder step; once the folder exists, the missing file is
  // reported as not found.
  EXPECT_EQ(test::error_of(call("creator_image_info", args))["operation"], "Inspect image folder");
  fs::create_directories(file.parent_path());
  EXPECT_EQ(test::error_of(call("creator_image_info", args))["code"], "not_found");
  // 4096 by 4096 is just within the limit, while 8193 by 1 is refused although it has few pixels,
  // so a single side is bounded too. 32 bytes is one short of a full header. The last case has a
  // good header, but the file as a whole is too large.
  const struct {
    std::string bytes;
    Json error;  // null: answered
  } cases[] = {
      {render_png_header(4096, 4096, 5000), nullptr},  // a valid header followed by anything
      {render_png_header(4, 4, 32), {{"code", "io_error"}}},
      {render_png_header(8193, 1, 40), test::invalid("Canvas image dimensions exceed 16 megapixels")},
      {"not a png at all, but long enough to read", test::invalid("Canvas requires a bounded PNG image")},
      {render_png_header(4, 4, media::kMaxPngBytes + 1), test::invalid("Canvas requires a bounded PNG image")},
  };
  for (const auto& c : cases) {
    test::write_file(file, c.bytes);
    auto answer = call("creator_image_info", args);
    if (c.error.is_null()) {
      ASSERT_TRUE(answer.ok()) << answer.error().dump();
      // The size reported is that of the whole file, 5000 in the first case, not of the header
      // that was read.
      EXPECT_EQ((*answer)["bytes"], c.bytes.size());
      EXPECT_EQ((*answer)["revision"].get<std::string>().size(), 64u);
      EXPECT_EQ(answer->size(), 2u);
    } else if (c.error.contains("message")) {
      EXPECT_EQ(test::error_of(answer), c.error);
    } else {
      EXPECT_EQ(test::error_of(answer)["code"], "io_error");
      EXPECT_EQ(test::error_of(answer)["operation"], "Inspect artwork");
    }
  }
  EXPECT_EQ(test::error_of(call("creator_image_info", {{"ownerPath", owner.string()}, {"imageId", "A"}})),
            test::invalid("Invalid Canvas image ID"));
}

TEST_F(CanvasRender, OnlyTheMainWindowMayRender) {
  // The payloads are of the accepted kind, so the window's name is what gets them refused.
  const struct {
    const char* name;
    Json payload;
  } cases[] = {
      {"creator_inspect_preview", preview("<p>a</p>")},
      {"creator_export_video", movie()},
      {"creator_image_info", {{"ownerPath", (root / "notes.md").string()}, {"imageId", kRenderImageId}}},
  };
  for (const auto& c : cases)
    for (const char* window : {"browser-controls", ""})
      EXPECT_EQ(test::error_of(test::dispatch_and_wait(handlers, ctx, c.name, c.payload, window)),
                test::invalid("Canvas tools require the main app"))
          << c.name << " from '" << window << "'";
  EXPECT_TRUE(renderer->snapshots.empty());
  EXPECT_TRUE(dialog->asked.empty());
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// An export with a saved narration: the audio file and its length, read
// and checked in full by the narration reader, go to the renderer.
class NarratedExport : public ::testing::Test {
 protected:
  void SetUp() override {
    media::register_media_handlers(handlers);
    // The command runs in this fixture's own context but has to see the grants made in the
    // narration world, so the registry is shared.
    ctx.states().manage(world.states.try_get<GrantRegistry>());
    ctx.states().manage(std::make_shared<media::CanvasRendering>(media::CanvasRendering{renderer}));
    ctx.states().manage<FileDialogs>(dialog);
    dialog->answer = world.granted() / "tour.mp4";
    // A set answer means that each export finishes at once, so no clock is passed to the rendering
    // state.
    renderer->finished = std::pair{1, (world.granted() / "tour.mp4").string()};
  }
  catalogue::Answer export_with(const std::string& audio_id) {
    return test::dispatch_and_wait(handlers, ctx, "creator_export_video",
                                   {{"ownerPath", world.owner().string()}, {"html", "<p>hi</p>"}, {"title", "Tour"},
                                    {"width", 640}, {"height", 480}, {"audioId", audio_id}});
  }

  test::NarrationWorld world;
  catalogue::HandlerTable handlers;
  std::shared_ptr<test::FakeCanvasRenderer> renderer = std::make_shared<test::FakeCanvasRenderer>();
  std::shared_ptr<ScriptedSaveDialog> dialog = std::make_shared<ScriptedSaveDialog>();
  // Declared last and so destroyed first, before the handlers, the fakes and the world that its
  // work uses.
  test::RunningContext ctx;
};

TEST_F(NarratedExport, TheNarrationsAudioAndLengthGoToTheRenderer) {
  world.save();
  auto answer = export_with(test::kNarrationId);
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  ASSERT_EQ(renderer->exports.size(), 1u);
  // The renderer is given the path of the saved file, not the audio itself.
  EXPECT_EQ(renderer->exports[0].request.audio, world.wav_file());
  EXPECT_EQ(renderer->exports[0].request.duration, 3.0);
}

// The longest narration, 600 s of audio, made at test time: its stored
// length decides. 600.0005 s passes the read's 0.001 s agreement with the
// audio but is over ten minutes, so the export refuses it.
TEST_F(NarratedExport, TheLengthLimitIsTenMinutesOfTheStoredLength) {
  const struct {
    // Kept as text so that it goes into the file digit for digit.
    const char* stored;  // durationSeconds as written in the metadata
    bool accepted;
  } cases[] = {{"600.0", true}, {"600.0005", false}};
  const std::string longest = test::pcm_of(600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case saves under its own ID, so the second does not meet the files of the first.
    const std::string id = c.accepted ? test::kNarrationId : "1f8b5c3e-2d1a-4b6c-9e7f-1a2b3c4d5e6f";
    narration::FinishedNarration finished{id,
                                          longest,
                                          "Long tour",
                                          {"gemini", "gemini-3.8-flash-tts", "Kore", "en", "calm"},
                                          {narration::timed_cue("All", "Everything.", 0, narration::kMaxPcmBytes)}};
    auto saved = narration::save_narration(world.folder(), std::move(finished));
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    std::string sidecar = test::read_file(world.sidecar(id));
    const std::string written = "\"durationSeconds\":600.0,";
    // Guards the replacement below, which would throw if the text were not found.
    ASSERT_NE(sidecar.find(written), std::string::npos) << sidecar;
    sidecar.replace(sidecar.find(written), written.size(), std::string("\"durationSeconds\":") + c.stored + ",");
    test::write_file(world.sidecar(id), sidecar);
    // The fixture serves both cases, so what the first one recorded must not count for the second.
    renderer->exports.clear();
    dialog->asked.clear();

    auto answer = export_with(id);
    if (c.accepted) {
      ASSERT_TRUE(answer.ok()) << answer.error().dump();
      ASSERT_EQ(renderer->exports.size(), 1u);
      EXPECT_EQ(renderer->exports[0].request.duration, 600.0);
      EXPECT_EQ(renderer->exports[0].request.audio, world.wav_file(id));
    } else {
      // The audio and the stored length differ by 0.0005 s, which the read lets pass; this message
      // comes from the export's own limit.
      EXPECT_EQ(test::error_of(answer), test::invalid("Invalid saved narration"));
      EXPECT_TRUE(dialog->asked.empty());
      EXPECT_TRUE(renderer->exports.empty());
    }
  }
}

TEST_F(NarratedExport, ANarrationWhoseFilesDisagreeIsRefusedBeforeAnythingIsShown) {
  world.save();
  // Audio cut short: the metadata no longer matches it.
  const std::string wav = test::read_file(world.wav_file());
  // Only the tail is dropped: the WAV header and the metadata still state the old length.
  test::write_file(world.wav_file(), wav.substr(0, wav.size() - 4800));
  auto answer = export_with(test::kNarrationId);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error()["code"], "invalid_argument");
  // The refusal comes from the read, which compares the files, and not from the ten-minute check.
  EXPECT_NE(answer.error()["message"], "Invalid saved narration");
  EXPECT_TRUE(dialog->asked.empty());
  EXPECT_TRUE(renderer->exports.empty());
}

}  // namespace
}  // namespace velmar
