#pragma once
// Commands of the service areas run through the dispatcher against a
// scripted bridge; answers can be awaited one by one or collected later.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "catalogue/dispatch_wait.hpp"
#include "catalogue/dispatcher.hpp"
#include "services/app_icons/app_icon_commands.hpp"
#include "services/calendar/calendar_commands.hpp"
#include "services/contacts/contacts_commands.hpp"
#include "services/scripted_bridge.hpp"
#include "support/running_context.hpp"

namespace velmar::test {

// An answer that arrives later.
class Pending {
 public:
  void set(catalogue::Answer answer) {
    std::lock_guard g(lock_);
    answer_.emplace(std::move(answer));
    changed_.notify_all();
  }
  bool arrived() {
    std::lock_guard g(lock_);
    return answer_.has_value();
  }
  catalogue::Answer wait() {
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return answer_.has_value(); });
    return *answer_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<catalogue::Answer> answer_;
};

class ServiceCalls {
 public:
  ServiceCalls() {
    BridgeScript::current() = &script;
    services::register_calendar_handlers(table);
    services::register_contacts_handlers(table);
    services::register_app_icon_handlers(table);
  }
  ~ServiceCalls() {
    // Works still queued behind a held bridge end before the script does.
    script.release();
    ctx.runtime().shutdown();
    BridgeScript::current() = nullptr;
  }

  catalogue::Answer call(const std::string& name, Json payload = Json::object()) {
    return dispatch_and_wait(table, ctx, name, std::move(payload));
  }

  std::shared_ptr<Pending> start(const std::string& name, Json payload = Json::object()) {
    auto pending = std::make_shared<Pending>();
    dispatcher.dispatch(catalogue::Request{name, catalogue::Payload{std::move(payload), false}, "main"},
                        [pending](catalogue::Answer a) { pending->set(std::move(a)); });
    return pending;
  }

  BridgeScript script;
  RunningContext ctx;
  catalogue::HandlerTable table;
  catalogue::Dispatcher dispatcher{table, ctx};
};

}  // namespace velmar::test
