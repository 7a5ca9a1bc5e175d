/*
 * Hands the application's state store the objects that voice and alarms work through, binding them
 * to native functions, the main loop and the window.
 */
#include "app/voice_and_alarms.hpp"

#include "platform/alarm_notifications.hpp"
#include "platform/main_loop.hpp"
#include "platform/voice/voice_entries.hpp"
#include "services/alarms/alarm_ring.hpp"
#include "services/voice/voice_bridge.hpp"
#include "services/voice/voice_state.hpp"

namespace velmar::app {

namespace {
class ShellAlarmDesk final : public alarms::AlarmDesk {
 public:
  explicit ShellAlarmDesk(App& app) : app_(app) {}
  // The shell is looked up at each call; while there is none, nothing is raised.
  void raise_main_window() override {
    if (auto* shell = app_.shell()) shell->focus_main_window();
  }
  void notify(const std::string& id, const std::string& title, const std::string& body) override {
    velmar_alarm_notify(id.c_str(), title.c_str(), body.c_str());
  }

 private:
  // Held by reference, so the App must outlive the desk.
  App& app_;
};
}  // namespace

void register_voice_and_alarms(App& app) {
  app.states().manage(std::make_shared<voice::VoiceState>());
  auto desk = std::make_shared<voice::VoiceDesk>();
  // Matched by position, so the order must follow the bridge's own.
  desk->bridge = {velmar_voice_status, velmar_voice_start, velmar_voice_speak, velmar_voice_stop, velmar_voice_cancel};
  desk->post_main = [](std::function<void()> fn) {
    // True says only that the work was handed over, not that it has run.
    post_main(std::move(fn));
    return true;
  };
  app.states().manage(std::move(desk));
  app.states().manage<alarms::AlarmDesk>(std::make_shared<ShellAlarmDesk>(app));
}

}  // namespace velmar::app
