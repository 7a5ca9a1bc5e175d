#pragma once
// The native voice entries: dictation and read-back for one session at a
// time. Every entry, every event and both callbacks run on the main thread
// (the GLib main loop). Failures never come back as results: each one ends
// the session with an `error` event.
#include "services/voice/voice_bridge.hpp"

extern "C" {
// {supported, onDevice, readback, locale, microphonePermission,
// speechPermission} as JSON, allocated with malloc; the caller frees it.
char* velmar_voice_status();
void velmar_voice_start(const char* session_id, velmar_voice_event_fn event, velmar_voice_permit_fn permit);
void velmar_voice_speak(const char* session_id, const char* text, velmar_voice_event_fn event,
                        velmar_voice_permit_fn permit);
void velmar_voice_stop(const char* session_id);
void velmar_voice_cancel(const char* session_id);
}
