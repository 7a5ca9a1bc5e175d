#pragma once
// Drives the native voice entries the way the window does: on the GLib
// main loop, with callbacks that record every event of the one session the
// test allows.
#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/voice/voice_entries.hpp"

namespace velmar::test {

struct VoiceEventRecord {
  std::string session, kind, text;
};

class VoiceRecorder {
 public:
  static VoiceRecorder& get() {
    static VoiceRecorder one;
    return one;
  }
  static void on_event(const char* session, const char* kind, const char* text) {
    get().events.push_back({session, kind, text});
  }
  static bool on_permit(const char* session) { return get().allowed == session; }

  void reset(std::string session) {
    events.clear();
    allowed = std::move(session);
  }
  // Runs the main loop until `done` holds or `limit` passes; answers done().
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    return done();
  }
  bool ended() const {
    for (const auto& e : events)
      if (e.kind == "final" || e.kind == "error" || e.kind == "spoken" || e.kind == "cancelled") return true;
    return false;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (out.empty() || out.back() != e.kind) out.push_back(e.kind);
    return out;
  }

  std::vector<VoiceEventRecord> events;
  std::string allowed;
};

}  // namespace velmar::test
