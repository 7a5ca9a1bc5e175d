#pragma once
// Quick Search's side of the command bridge: the page configures the panel,
// feeds it results, suspends its shortcuts and opens it; the panel's
// reports become events to the main window. The bridge relays only: it
// checks the documents' size and bytes and parses each report's payload so
// that events carry JSON values. The last status is kept for a reloaded page.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/handler_table.hpp"
#include "panels/quick_search_controller.hpp"
#include "support/json.hpp"

namespace velmar::panels {

inline constexpr std::size_t kMaxQuickSearchPayloadBytes = 1048576;

// The native panel, as the bridge drives it: every call is posted to the
// main thread and runs after the command has answered. A post fails with
// the shell's text when the main loop is gone.
class QuickSearchPanel {
 public:
  virtual ~QuickSearchPanel() = default;
  virtual Result<Ok, std::string> post_install(QuickSearchEmit emit) = 0;
  virtual Result<Ok, std::string> post_configure(std::string config) = 0;
  virtual Result<Ok, std::string> post_results(std::string results) = 0;
  virtual Result<Ok, std::string> post_suspended(bool suspended) = 0;
  virtual Result<Ok, std::string> post_show() = 0;
  virtual Result<Ok, std::string> post_request_access() = 0;
};

// The most recent status the panel reported, whole; none before the first.
class QuickSearchStatus {
 public:
  void store(Json status);
  Json latest() const;  // null before the first report

 private:
  mutable std::mutex mutex_;
  std::optional<Json> status_;
};

// A document's checks, size first: none when it may go to the panel.
std::optional<std::string> quick_search_payload_refusal(std::string_view text);

struct QuickSearchEvent {
  std::string name;
  Json payload;
};
// The event a report becomes, or none: an unknown kind (letter case
// counts), a missing text or a payload that is not JSON sends nothing.
std::optional<QuickSearchEvent> quick_search_event(const char* kind, const char* payload);

// Hands the panel its reporting callback: a status is stored, then every
// report becomes an event through `send` (to the main window). Installing
// again registers the callback again.
void install_quick_search_bridge(QuickSearchPanel& panel, std::shared_ptr<QuickSearchStatus> status,
                                 std::function<void(QuickSearchEvent)> send);

void register_quick_search_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::panels
