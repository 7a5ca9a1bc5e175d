#include "cloud_account/session_actions.hpp"

namespace velmar::cloud::auth_action_ui {

namespace {

const char* phase_name(SessionActionSnapshot::Phase phase) {
  using P = SessionActionSnapshot::Phase;
  switch (phase) {
    case P::Idle: return "idle";
    case P::Working: return "working";
    case P::Revoked: return "revoked";
    case P::Uncertain: return "uncertain";
    case P::Cancelled: return "cancelled";
    case P::Expired: return "expired";
    case P::Failed: return "failed";
  }
  return "failed";
}

const char* stage_name(SessionActionStage stage) {
  switch (stage) {
    case SessionActionStage::Preparing: return "preparing";
    case SessionActionStage::Authorizing: return "authorizing";
    case SessionActionStage::WaitingForBrowser: return "waiting_for_browser";
    case SessionActionStage::Verifying: return "verifying";
    case SessionActionStage::Revoking: return "revoking";
  }
  return "preparing";
}

}  // namespace

Json SessionActionSnapshot::to_json() const {
  Json out = Json::object();
  out["phase"] = phase_name(phase);
  switch (phase) {
    case Phase::Working:
      out["attemptId"] = attempt_id;
      out["sessionId"] = session_id;
      out["stage"] = stage_name(stage);
      break;
    case Phase::Revoked:
    case Phase::Uncertain:
      out["sessionId"] = session_id;
      break;
    default:
      break;
  }
  return out;
}

SessionActionSnapshot SessionActionController::snapshot() const {
  std::lock_guard guard(lock_);
  return display_->snapshot;
}

void SessionActionController::cancel(std::string_view attempt_id) {
  std::lock_guard guard(lock_);
  if (display_->pending && display_->pending->attempt_id == attempt_id) display_->pending->control->cancel();
}

void SessionActionController::invalidate() {
  std::lock_guard guard(lock_);
  if (std::optional<Pending> pending = std::exchange(display_->pending, std::nullopt)) pending->control->cancel();
  display_->snapshot = SessionActionSnapshot{};
  display_->permit.reset();
}

void SessionActionController::start(Pending pending, SessionActionSnapshot snapshot, AuthPermit permit) {
  std::lock_guard guard(lock_);
  display_->pending = std::move(pending);
  display_->snapshot = std::move(snapshot);
  display_->permit = std::move(permit);
}

bool SessionActionController::has_permit() const {
  std::lock_guard guard(lock_);
  return display_->permit.has_value();
}

}  // namespace velmar::cloud::auth_action_ui
