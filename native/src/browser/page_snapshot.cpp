/*
 * Takes a still image of the page and answers a command with it. The command handler finds the
 * host and awaits the snapshot, which hands a request to the shared main-thread wait and turns its
 * one outcome into image bytes or an error text. The handler then turns the bytes into a JSON
 * array.
 */
#include "browser/page_snapshot.hpp"

#include "browser/browser_views.hpp"
#include "browser/page_answer.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

// The page reads the image as a list of byte values.
Json byte_list(const std::string& jpeg) {
  Json list = Json::array();
  auto& items = list.get_ref<Json::array_t&>();
  items.reserve(jpeg.size());
  // Bytes are read as unsigned char so that 0xFF is listed as 255, not -1.
  for (unsigned char b : jpeg) items.emplace_back(static_cast<unsigned>(b));
  return list;
}

awaitable<Answer> browser_snapshot(CommandContext& ctx, CommandArgs) {
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) co_return answer_error_text(std::string(kBrowserNotOpen));
  auto taken = snapshot(*host, steady_wait_clock(), kSnapshotWait);
  auto image = co_await std::move(taken);
  if (!image) co_return answer_error_text(image.error());
  co_return byte_list(*image);
}

}  // namespace

awaitable<Result<std::string, std::string>> snapshot(BrowserHost& host, std::shared_ptr<WaitClock> clock,
                                                     WaitClock::duration limit) {
  MainRequest take = [](BrowserHost& views, std::function<void(PageOutcome)> finish) {
    if (!views.has_page()) return finish({PageOutcome::Kind::Refused, std::string(kBrowserNotOpen)});
    // `finish` is copied into the callback, which may run after this request has returned.
    views.snapshot_page([finish](std::optional<std::string> jpeg) {
      // A missing image and an empty one both count as no answer.
      if (jpeg && !jpeg->empty())
        finish({PageOutcome::Kind::Answered, std::move(*jpeg)});
      else
        finish({PageOutcome::Kind::NoAnswer, {}});
    });
  };
  auto taken = await_main_outcome(host, std::move(clock), limit, std::move(take));
  PageOutcome outcome = co_await std::move(taken);
  switch (outcome.kind) {
    case PageOutcome::Kind::Answered: co_return std::move(outcome.text);
    case PageOutcome::Kind::TimedOut: co_return fail(std::string(kSnapshotTimedOut));
    case PageOutcome::Kind::NoAnswer: co_return fail(std::string(kSnapshotFailed));
    case PageOutcome::Kind::Refused: co_return fail(std::move(outcome.text));
  }
  // Reached only if the kind is none of the listed values.
  co_return fail(std::string(kSnapshotFailed));
}

void register_snapshot_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::browser_snapshot, browser_snapshot);
}

}  // namespace velmar::browser
