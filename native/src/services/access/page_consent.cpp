/*
 * Answers whether the calendar or contacts may be used, from a small JSON file or, failing that,
 * by asking the page and blocking until it replies. A request files a numbered question, sends it
 * out and sleeps; the command handler at the end brings the reply in from another thread and wakes
 * it. One mutex covers both the pending questions and the file.
 */
#include "services/access/page_consent.hpp"

#include <fstream>
#include <sstream>

#include "fs/atomic_write.hpp"
#include "support/json_bounded.hpp"

namespace velmar::services {
namespace {

using bridge::AccessState;
using bridge::PersonalService;

const char* service_key(PersonalService service) {
  return service == PersonalService::Calendar ? "calendar" : "contacts";
}

}  // namespace

PageConsent::PageConsent(std::filesystem::path config_dir, Ask ask, std::shared_ptr<WaitClock> clock,
                         WaitClock::duration wait)
    : file_(std::move(config_dir) / kServiceAccessFile), ask_(std::move(ask)), clock_(std::move(clock)), wait_(wait) {}

// Gives no value for a missing file, a missing entry or any word but the two keep writes. Callers
// hold lock_, as this does not take it.
std::optional<AccessState> PageConsent::stored(PersonalService service) {
  std::ifstream in(file_);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // A damaged file decides nothing: the user is asked again.
  auto doc = parse_bounded(text.str());
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(service_key(service));
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  if (*it == "authorized") return AccessState::Authorized;
  if (*it == "denied") return AccessState::Denied;
  return std::nullopt;
}

// Rewrites the whole file, so the other service's answer is read back first or it would be lost:
// allowing the calendar with contacts denied writes "authorized" and "denied".
bool PageConsent::keep(PersonalService service, bool allow) {
  Json doc = Json::object();
  for (auto other : {PersonalService::Calendar, PersonalService::Contacts}) {
    auto known = other == service ? std::optional(allow ? AccessState::Authorized : AccessState::Denied) : stored(other);
    if (known) doc[service_key(other)] = *known == AccessState::Authorized ? "authorized" : "denied";
  }
  return write_text_unchecked(file_, doc.dump(2) + "\n", std::nullopt).ok();
}

AccessState PageConsent::state(PersonalService service) {
  std::lock_guard hold(lock_);
  return stored(service).value_or(AccessState::NotDetermined);
}

bool PageConsent::request(PersonalService service) {
  std::unique_lock hold(lock_);
  if (auto known = stored(service)) return *known == AccessState::Authorized;
  const std::string id = std::to_string(next_id_++);
  pending_.emplace(id, Question{service, std::nullopt});
  Json payload = Json::object();
  payload["requestId"] = id;
  payload["service"] = service_key(service);
  // Runs with lock_ held, so the callback must not call answer or state itself; the mutex is not
  // recursive.
  ask_(std::move(payload));
  // The wait lets go of lock_ while it sleeps, which is what lets answer and withdraw_pending in.
  // Only this call erases its id, so at(id) always finds it.
  const bool ended = clock_->wait_until(hold, answered_, clock_->now() + wait_, [&] {
    const Question& q = pending_.at(id);
    return q.allowed.has_value() || q.withdrawn;
  });
  const Question question = pending_.at(id);
  pending_.erase(id);
  // A timeout or a withdrawal leaves this false, so the request is refused but nothing is written.
  // An answer given just before a withdrawal still counts.
  const bool answered = ended && question.allowed.has_value();
  const bool allowed = answered && *question.allowed;
  // The answer counts for this request even when it cannot be kept.
  if (answered) keep(service, allowed);
  return allowed;
}

bool PageConsent::answer(const std::string& request_id, bool allow) {
  {
    std::lock_guard hold(lock_);
    auto it = pending_.find(request_id);
    // The first answer stands; a repeated, late or unknown id gets false.
    if (it == pending_.end() || it->second.allowed || it->second.withdrawn) return false;
    it->second.allowed = allow;
  }
  // Several requests may sleep on this one condition, so all are woken and each checks its own
  // question.
  answered_.notify_all();
  return true;
}

void PageConsent::withdraw_pending() {
  {
    std::lock_guard hold(lock_);
    for (auto& [id, question] : pending_) question.withdrawn = true;
  }
  answered_.notify_all();
}

}  // namespace velmar::services

namespace velmar::services {
namespace {

// Only the application's own window may answer: the browser's windows show
// outside pages.
catalogue::Answer answer_service_access(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  if (args.calling_window() != "main") return answer_error(NativeError::invalid("Access answers belong to the main webview"));
  auto consent = ctx.states().try_get<PageConsent>();
  if (!consent) return answer_error(NativeError::unsupported("answer_service_access is not available in this build"));
  return Json(consent->answer(args.text("requestId"), args.boolean("allow")));
}

}  // namespace

void register_service_access_handlers(catalogue::HandlerTable& table) {
  table.main_thread(catalogue::CommandId::answer_service_access, answer_service_access);
}

}  // namespace velmar::services
