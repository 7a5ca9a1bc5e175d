#pragma once
// The user's answer about calendars and contacts, asked in the window: a
// request sends the page the event "service-access-request" {requestId,
// service}, the page's consent dialog answers through
// `answer_service_access`, and the answer is kept in
// "service-access.json" in the configuration folder. A question left
// unanswered for 120 s counts as refused and is asked again next time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/service_consent.hpp"
#include "catalogue/handler_table.hpp"
#include "support/json.hpp"
#include "support/wait_clock.hpp"

namespace velmar::services {

inline constexpr const char* kServiceAccessFile = "service-access.json";

class PageConsent final : public bridge::ServiceConsent {
 public:
  using Ask = std::function<void(Json payload)>;

  PageConsent(std::filesystem::path config_dir, Ask ask, std::shared_ptr<WaitClock> clock = steady_wait_clock(),
              WaitClock::duration wait = std::chrono::seconds(120));

  bridge::AccessState state(bridge::PersonalService service) override;
  bool request(bridge::PersonalService service) override;

  // The page's answer to a pending question; false when none has that id.
  bool answer(const std::string& request_id, bool allow);
  // The page that was asked is gone (reloaded, crashed, or the application
  // quits): every pending question ends as not granted, and nothing is kept.
  void withdraw_pending();

 private:
  struct Question {
    bridge::PersonalService service;
    std::optional<bool> allowed;
    bool withdrawn = false;
  };
  std::optional<bridge::AccessState> stored(bridge::PersonalService service);
  bool keep(bridge::PersonalService service, bool allow);

  const std::filesystem::path file_;
  const Ask ask_;
  const std::shared_ptr<WaitClock> clock_;
  const WaitClock::duration wait_;
  std::mutex lock_;
  std::condition_variable answered_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, Question> pending_;
};

// Command `answer_service_access` (window `main` only).
void register_service_access_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::services
