#include "services/voice_world.hpp"

#include <cstdlib>
#include <cstring>

namespace velmar::test {

namespace {
void record(const char* entry, const char* session, const char* text = "") {
  auto& w = VoiceWorld::get();
  std::lock_guard lock(w.mutex_);
  w.recorded.push_back({entry, session, text, std::this_thread::get_id() == w.main.id()});
}

char* fake_status() {
  record("status", "");
  return strdup(VoiceWorld::get().status_text.c_str());
}
void fake_start(const char* session, velmar_voice_event_fn event, velmar_voice_permit_fn permit) {
  VoiceWorld::get().event_fn = event;
  VoiceWorld::get().permit_fn = permit;
  record("start", session);
}
void fake_speak(const char* session, const char* text, velmar_voice_event_fn event, velmar_voice_permit_fn permit) {
  VoiceWorld::get().event_fn = event;
  VoiceWorld::get().permit_fn = permit;
  record("speak", session, text);
}
void fake_stop(const char* session) { record("stop", session); }
void fake_cancel(const char* session) { record("cancel", session); }
}  // namespace

VoiceWorld::VoiceWorld() {
  state = states_.manage(std::make_shared<voice::VoiceState>(clock));
  auto desk = std::make_shared<voice::VoiceDesk>();
  desk->bridge = {fake_status, fake_start, fake_speak, fake_stop, fake_cancel};
  desk->post_main = [this](std::function<void()> fn) { return main.post(std::move(fn)); };
  states_.manage(std::move(desk));
  voice::register_voice_handlers(handlers_);
  alarms::register_alarm_handlers(handlers_);
}

VoiceWorld& VoiceWorld::get() {
  static VoiceWorld* world = new VoiceWorld;  // the callbacks' cell points here for good
  return *world;
}

void VoiceWorld::reset() {
  main.hold(false);
  main.unreachable = false;
  main.run_now([] {});
  (void)state->take(std::nullopt);
  status_text = R"({"supported":true,"onDevice":true,"readback":true,"locale":"en_US",)"
                R"("microphonePermission":"authorized","speechPermission":"authorized"})";
  std::lock_guard lock(mutex_);
  emitted.clear();
  recorded.clear();
}

catalogue::Answer VoiceWorld::call(const std::string& name, Json payload, const std::string& window) {
  catalogue::Dispatcher d(handlers_, *this);
  std::mutex m;
  std::condition_variable cv;
  std::optional<catalogue::Answer> answer;
  bool taken = d.dispatch(catalogue::Request{name, catalogue::Payload{std::move(payload), false}, window},
                          [&](catalogue::Answer a) {
                            std::lock_guard lock(m);
                            answer.emplace(std::move(a));
                            cv.notify_all();
                          });
  if (!taken) throw std::runtime_error("no command " + name);
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return answer.has_value(); });
  return std::move(*answer);
}

std::vector<VoiceWorld::Emitted> VoiceWorld::events() {
  std::lock_guard lock(mutex_);
  return emitted;
}

std::vector<BridgeCall> VoiceWorld::calls() {
  std::lock_guard lock(mutex_);
  return recorded;
}

void VoiceWorld::bridge_event(const std::string& session, const std::string& kind, const std::string& text) {
  main.run_now([&] { event_fn(session.c_str(), kind.c_str(), text.c_str()); });
}

void VoiceWorld::hold_lease(const std::string& session, const std::string& owner) {
  auto started = call("voice_start", {{"sessionId", session}, {"ownerKey", owner}});
  ASSERT_TRUE(started.ok()) << started.error().dump();
}

}  // namespace velmar::test
