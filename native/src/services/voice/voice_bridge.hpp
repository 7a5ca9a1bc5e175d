#pragma once
// What the voice commands need of the desktop: the native voice entries,
// each called on the main thread only, and the way to reach that thread.
// app/ fills it with the platform's entries; tests fill it with fakes.
#include <functional>

extern "C" {
// (session id, kind, text), borrowed for the call; main thread.
typedef void (*velmar_voice_event_fn)(const char* session_id, const char* kind, const char* text);
// Whether the session may go on; main thread.
typedef bool (*velmar_voice_permit_fn)(const char* session_id);
}

namespace velmar::voice {

struct VoiceBridge {
  // The status report as JSON, allocated with malloc (released with free).
  char* (*status)() = nullptr;
  void (*start)(const char* session_id, velmar_voice_event_fn event, velmar_voice_permit_fn permit) = nullptr;
  void (*speak)(const char* session_id, const char* text, velmar_voice_event_fn event,
                velmar_voice_permit_fn permit) = nullptr;
  void (*stop)(const char* session_id) = nullptr;
  void (*cancel)(const char* session_id) = nullptr;
};

// Registered as a process-wide state.
struct VoiceDesk {
  VoiceBridge bridge;
  // Queues fn on the main thread; false when it cannot be queued.
  std::function<bool(std::function<void()>)> post_main;
};

}  // namespace velmar::voice
