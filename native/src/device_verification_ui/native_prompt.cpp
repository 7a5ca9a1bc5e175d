/*
 * Carries one sheet request from the calling thread to the main thread and its outcome back.
 * `start` puts the request in a process-wide slot and posts show_request, which hands the shim
 * `completed` as its callback. Each ending goes through `finish`, which empties the slot and sends
 * the outcome into the channel where `wait` or `wait_owned` blocks. The slot and the posted task
 * hold the UiState weakly, so the prompt decides how long the content lives.
 */
#include "device_verification_ui/native_prompt.hpp"

#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace velmar::device_verification_ui {

using namespace std::chrono_literals;

namespace {

constexpr auto kAnswerLimit = 120s;
constexpr auto kWakeEvery = 25ms;
// After this side closed the sheet, the main thread's answer normally comes
// at once; a main loop that has stopped must not hold the waiter for good.
constexpr auto kClosedAnswerLimit = 5s;

}  // namespace

struct OutcomeChannel {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<NativeUiOutcome> value;
  bool closed = false;  // the sending end is gone without an answer

  void send(NativeUiOutcome outcome) {
    {
      std::lock_guard lock(mutex);
      // The first outcome stays; a later one, or one sent after close, is dropped.
      if (closed || value) return;
      value = outcome;
    }
    cv.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    cv.notify_all();
  }
};

struct UiState {
  explicit UiState(NativeDialogContent c, std::shared_ptr<OutcomeChannel> s)
      : content(std::move(c)), sender(std::move(s)) {}
  // `finish` takes the sender before it answers, so a sender still here means that no outcome was
  // sent, and closing the channel wakes a waiter.
  ~UiState() {
    if (sender) sender->close();
  }

  NativeDialogContent content;
  std::mutex sender_mutex;
  std::shared_ptr<OutcomeChannel> sender;  // taken on first use
  std::atomic<bool> closed{false};         // the core closed the sheet
};

namespace {

struct Registration {
  std::shared_ptr<SheetHost> app;
  std::weak_ptr<UiState> state;
  std::uint64_t request = 0;
};

std::mutex& active_mutex() {
  static std::mutex m;
  return m;
}
std::optional<Registration>& active() {
  static std::optional<Registration> r;
  return r;
}
// Ids grow and are not reused, so a late callback for an old request cannot match a newer one in
// the slot.
std::atomic<std::uint64_t> next_request{1};

void show_request(const std::shared_ptr<SheetHost>& host, const std::weak_ptr<UiState>& weak, std::uint64_t request,
                  const std::string& expected, const std::string& comparison) {
  const auto state = weak.lock();
  // The prompt may have been dropped or closed while this task was queued. The request must still
  // be finished, or the slot would stay taken and each later start would be refused as busy.
  if (!state || state->closed.load()) return finish(request, 0, std::nullopt);
  void* parent = host->main_window();
  if (!parent) return finish(request, 2, std::nullopt);
  const auto& c = state->content;
  bool shown = false;
  if (c.kind() == kVerificationKind) {
    shown = host->shim().show_verification(request, parent, c.text().c_str(), expected.c_str(), false, &completed);
  } else {
    const auto& details = c.details();
    shown = host->shim().show_review(request, parent, c.text().data(), c.text().size(),
                                     details ? details->data() : nullptr, details ? details->size() : 0,
                                     expected.c_str(), comparison.c_str(), c.kind(), &completed);
  }
  if (!shown) finish(request, 2, std::nullopt);
}

}  // namespace

bool is_open() {
  std::lock_guard lock(active_mutex());
  return active().has_value();
}

Result<NativePrompt, NativeError> NativePrompt::start(std::shared_ptr<SheetHost> host, NativeDialogContent content) {
  // The verification text goes to the shim as a C string, which a NUL would cut short.
  if (content.text().find('\0') != std::string::npos) return fail(unavailable());
  std::string expected = code_hex(content.expected());
  // Without a second code the expected one stands in, so the shim gets a filled string for each
  // kind.
  std::string comparison = code_hex(content.comparison().value_or(content.expected()));

  auto channel = std::make_shared<OutcomeChannel>();
  auto state = std::make_shared<UiState>(std::move(content), channel);

  std::uint64_t request = 0;
  {
    // The busy check and the registration share one lock, so two concurrent starts cannot both
    // find the slot empty.
    std::lock_guard lock(active_mutex());
    if (active()) return fail(NativeError::busy("Native device verification"));
    std::uint64_t current = next_request.load();
    // With 7 stored, this request gets 7 and 8 is stored. A failed exchange reloads `current`, so
    // the limit is tested again; the largest value is refused rather than wrapping to 0.
    do {
      if (current == std::numeric_limits<std::uint64_t>::max()) return fail(unavailable());
    } while (!next_request.compare_exchange_weak(current, current + 1));
    request = current;
    active() = Registration{host, state, request};
  }
  host->emit_state_changed();

  const bool posted = host->post_main(
      [host, weak = std::weak_ptr<UiState>(state), request, expected = std::move(expected),
       comparison = std::move(comparison)] { show_request(host, weak, request, expected, comparison); });
  if (!posted) {
    // Empties the slot and sends a second state event, to match the one sent above.
    finish(request, 2, std::nullopt);
    return fail(unavailable());
  }
  return NativePrompt(std::move(channel), std::move(host), std::move(state), request);
}

NativePrompt::NativePrompt(std::shared_ptr<OutcomeChannel> receiver, std::shared_ptr<SheetHost> host,
                           std::shared_ptr<UiState> state, std::uint64_t request)
    : receiver_(std::move(receiver)), host_(std::move(host)), state_(std::move(state)), request_(request) {}

NativePrompt::NativePrompt(NativePrompt&& other) noexcept
    : receiver_(std::move(other.receiver_)),
      host_(std::move(other.host_)),
      state_(std::move(other.state_)),
      request_(other.request_) {}

NativePrompt::~NativePrompt() {
  // A moved-from prompt has no state, so only the prompt that took it over closes the sheet.
  if (state_) close_sheet();
}

void NativePrompt::close_sheet() {
  // Only the first call posts; when wait_owned has already closed the sheet, the destructor's call
  // ends here.
  if (state_->closed.exchange(true)) return;
  // A failure to post leaves nothing to do: the show request, if it still
  // runs, finds the sheet closed.
  (void)host_->post_main([host = host_, request = request_] { host->shim().cancel(request); });
}

NativeUiOutcome NativePrompt::wait(WaitClock& clock) && {
  // Declared before the lock and so destroyed after it: the sheet is closed with the channel mutex
  // free, and `ch` stays valid until then.
  NativePrompt self(std::move(*this));  // closes the sheet on return
  if (!self.receiver_) return NativeUiOutcome::failed();
  auto& ch = *self.receiver_;
  std::unique_lock lock(ch.mutex);
  clock.wait_until(lock, ch.cv, clock.now() + kAnswerLimit, [&] { return ch.value || ch.closed; });
  return ch.value.value_or(NativeUiOutcome::failed());
}

NativeUiOutcome NativePrompt::wait_owned(const std::shared_ptr<std::atomic<bool>>& cancel, WaitClock& clock) && {
  NativePrompt self(std::move(*this));
  if (!self.receiver_) return NativeUiOutcome::failed();
  auto& ch = *self.receiver_;
  const auto deadline = clock.now() + kAnswerLimit;
  std::optional<WaitClock::time_point> closed_at;
  std::unique_lock lock(ch.mutex);
  const auto ready = [&] { return ch.value || ch.closed; };
  // Setting `cancel` notifies nobody, so the loop wakes every 25 ms to read it. After closing the
  // sheet it keeps waiting for the main thread's answer: cancelled at 10 s, it returns that
  // answer, or Failed from about 15 s on.
  while (!ready()) {
    if (clock.wait_until(lock, ch.cv, clock.now() + kWakeEvery, ready)) break;
    const auto now = clock.now();
    if (closed_at) {
      if (now >= *closed_at + kClosedAnswerLimit) return NativeUiOutcome::failed();
      continue;
    }
    if ((cancel && cancel->load()) || now >= deadline) {
      closed_at = now;
      // Unlocked so that `finish` can send while the close is being posted; an answer that arrives
      // in this gap is found by the loop condition.
      lock.unlock();
      self.close_sheet();
      lock.lock();
    }
  }
  return ch.value.value_or(NativeUiOutcome::failed());
}

void completed(std::uint64_t request, std::int32_t outcome, const char* code, std::int64_t length) {
  std::optional<CodeBytes> bytes;
  // A code of any other length is left out, and outcome 1 without a code ends as Failed.
  if (code && length == 64) bytes = code_from_hex(std::string_view(code, 64));
  finish(request, outcome, bytes);
}

void finish(std::uint64_t request, std::int32_t outcome, const std::optional<CodeBytes>& code) {
  std::optional<Registration> ended;
  {
    std::lock_guard lock(active_mutex());
    // A second ending of the same request, or one for an older request, stops here.
    if (!active() || active()->request != request) return;
    ended = std::move(active());
    active().reset();
  }
  // Called with the lock released: the mutex is not recursive, so a host that asked is_open from
  // here would otherwise deadlock.
  if (ended->app) ended->app->emit_state_changed();
  const auto state = ended->state.lock();
  if (!state) return;

  NativeUiOutcome result = NativeUiOutcome::failed();
  const auto& content = state->content;
  // Tested before the outcome, so an approval that comes after this side closed the sheet counts
  // as cancelled.
  if (state->closed.load()) {
    result = NativeUiOutcome::cancelled();
  } else if (outcome == 1) {
    // Compares in constant time. On a missing or different code `result` keeps its initial Failed.
    if (code && CRYPTO_memcmp(code->data(), content.expected().data(), code->size()) == 0)
      result = NativeUiOutcome::approved({content.kind(), content.id(), *code});
  } else if (outcome == 0) {
    result = NativeUiOutcome::cancelled();
  }
  std::shared_ptr<OutcomeChannel> sender;
  {
    std::lock_guard lock(state->sender_mutex);
    sender = std::move(state->sender);
  }
  if (sender) sender->send(result);
}

}  // namespace velmar::device_verification_ui
