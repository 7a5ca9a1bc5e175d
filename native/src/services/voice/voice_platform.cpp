/*
 * Carries voice calls to the main thread and the bridge's events back to the page. status, start
 * and stop post a job through dispatch and block until it answers or the wait runs out, so they
 * must be called from another thread than the one that runs the job. start hands event and permit
 * to the bridge; as plain function pointers they carry no context and find it through app. Both
 * check the session against the VoiceState that the commands reserve and release.
 */
#include "services/voice/voice_platform.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "services/voice/voice_state.hpp"
#include "support/utf8.hpp"

namespace velmar::voice::platform {

namespace {
// The application whose state the callbacks consult: set by the first
// start, then fixed for the life of the process.
std::atomic<catalogue::CommandContext*> app{nullptr};

bool readable(const char* text) { return text != nullptr && is_valid_utf8(text); }

std::shared_ptr<VoiceState> state_of(catalogue::CommandContext& ctx) { return ctx.states().try_get<VoiceState>(); }

// Runs `job` on the main thread and waits for its answer, at most 5 s on
// the voice state's clock. A late job still runs; its answer is dropped.
template <class T>
Result<T, NativeError> dispatch(catalogue::CommandContext& ctx, std::function<Result<T, NativeError>()> job) {
  auto desk = ctx.states().try_get<VoiceDesk>();
  auto state = state_of(ctx);
  if (!desk || !desk->post_main || !state) return fail(NativeError::invalid("The voice UI is unavailable"));
  struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T, NativeError>> answer;
  };
  // Waiter and job share ownership of the slot, because a job that runs after the timeout still
  // locks it and stores its answer there.
  auto slot = std::make_shared<Slot>();
  bool posted = desk->post_main([slot, job = std::move(job)] {
    // The job runs before the mutex is taken. Otherwise a slow bridge call would keep the waiter
    // from getting the mutex back and giving up at its deadline.
    auto answer = job();
    std::lock_guard lock(slot->mutex);
    slot->answer.emplace(std::move(answer));
    slot->cv.notify_all();
  });
  if (!posted) return fail(NativeError::invalid("The voice UI is unavailable"));
  std::unique_lock lock(slot->mutex);
  WaitClock& clock = state->clock();
  // The predicate covers a job that answered before the wait began, whose notification nobody
  // heard, as well as spurious wakeups.
  if (!clock.wait_until(lock, slot->cv, clock.now() + kMainThreadWait, [&] { return slot->answer.has_value(); }))
    return fail(NativeError::invalid("Local voice did not respond"));
  return std::move(*slot->answer);
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }
}  // namespace

Result<VoiceStatus, NativeError> status(catalogue::CommandContext& ctx) {
  auto desk = ctx.states().try_get<VoiceDesk>();
  // The job uses desk without a test because dispatch posts nothing when the desk is missing.
  return dispatch<VoiceStatus>(ctx, [desk]() -> Result<VoiceStatus, NativeError> {
    std::string text;
    // A missing entry, a null answer and invalid UTF-8 all reach the parser as empty text. The
    // report is copied before it is freed.
    if (char* raw = desk->bridge.status ? desk->bridge.status() : nullptr) {
      if (is_valid_utf8(raw)) text = raw;
      std::free(raw);
    }
    auto parsed = parse_voice_status(text);
    if (!parsed) return fail(NativeError::invalid("Local voice status is unavailable"));
    return *parsed;
  });
}

Result<Ok, NativeError> start(catalogue::CommandContext& ctx, const std::string& session_id,
                              const std::optional<std::string>& text) {
  catalogue::CommandContext* unset = nullptr;
  // The exchange succeeds only while app is null, so later starts leave the first context in
  // place. It must come before the dispatch, since permit answers false as long as app is null.
  app.compare_exchange_strong(unset, &ctx);
  auto desk = ctx.states().try_get<VoiceDesk>();
  return dispatch<Ok>(ctx, [desk, session_id, text]() -> Result<Ok, NativeError> {
    if (has_nul(session_id)) return fail(NativeError::invalid("Invalid voice session"));
    // The session is checked again on the main thread, because a cancel may have taken the lease
    // while this job was queued.
    if (!permit(session_id.c_str())) return fail(NativeError::cancelled());
    if (!text) {
      desk->bridge.start(session_id.c_str(), &event, &permit);
      return Ok{};
    }
    if (has_nul(*text)) return fail(NativeError::invalid("Speech text contains an unsupported null byte"));
    desk->bridge.speak(session_id.c_str(), text->c_str(), &event, &permit);
    return Ok{};
  });
}

Result<Ok, NativeError> stop(catalogue::CommandContext& ctx, const std::string& session_id, bool cancel) {
  auto desk = ctx.states().try_get<VoiceDesk>();
  return dispatch<Ok>(ctx, [desk, session_id, cancel]() -> Result<Ok, NativeError> {
    // There is no permit check here: on a cancel the lease is already taken, and the native
    // session must still be ended.
    if (has_nul(session_id)) return fail(NativeError::invalid("Invalid voice session"));
    (cancel ? desk->bridge.cancel : desk->bridge.stop)(session_id.c_str());
    return Ok{};
  });
}

void cancel_soon(catalogue::CommandContext& ctx, const std::string& session_id) {
  auto desk = ctx.states().try_get<VoiceDesk>();
  // Nobody waits for this cancel, so a missing desk or a job that cannot be queued is not reported
  // to the caller. The test of post_main matters because calling an empty std::function throws.
  if (!desk || !desk->post_main || has_nul(session_id)) return;
  (void)desk->post_main([desk, session_id] { desk->bridge.cancel(session_id.c_str()); });
}

void event(const char* session_id, const char* kind, const char* text) noexcept {
  catalogue::CommandContext* ctx = app.load();
  // An event with a null or non-UTF-8 part is dropped whole before accept sees it, so it leaves
  // the session's state untouched.
  if (!ctx || !readable(session_id) || !readable(kind) || !readable(text)) return;
  auto state = state_of(*ctx);
  auto desk = ctx->states().try_get<VoiceDesk>();
  if (!state || !desk) return;
  auto admitted = state->accept(session_id, kind, text);
  if (!admitted) {
    // Still ours: only an unknown kind or a malformed range, dropped.
    // No longer ours: the bridge must stop a session nobody owns.
    if (!state->allows(session_id)) desk->bridge.cancel(session_id);
    return;
  }
  // An admitted "error" that the bridge did not send was put in place of its event by accept. The
  // page receives that error first, then the native session is cancelled. An error the bridge sent
  // itself needs no cancel from here.
  const bool over_budget = admitted->kind == "error" && std::string_view(kind) != "error";
  // Dictated words are personal: only the window that asked receives them.
  ctx->emit("voice-event", admitted->to_json(), catalogue::EventTarget::webview("main"));
  if (over_budget) desk->bridge.cancel(session_id);
}

bool permit(const char* session_id) noexcept {
  catalogue::CommandContext* ctx = app.load();
  if (!ctx || !readable(session_id)) return false;
  auto state = state_of(*ctx);
  // A missing state counts as a refusal, like a missing context or an unreadable id.
  return state && state->allows(session_id);
}

}  // namespace velmar::voice::platform
