/*
 * Turns a session-action snapshot into the JSON object the account screen polls, naming its phase
 * and stage by fixed strings and adding just the fields that phase carries.
 */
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
  // Reached just for a value outside the enumerators, which the enum's fixed underlying type
  // permits; it reads as a failure.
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
  // Fields another phase left behind in the snapshot are not sent: a cancelled one gives
  // {"phase":"cancelled"} even if session_id is still filled.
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

}  // namespace velmar::cloud::auth_action_ui
