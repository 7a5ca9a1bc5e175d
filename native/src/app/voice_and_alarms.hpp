#pragma once
// Dictation, read-back and alarms, wired to this application's window and
// the desktop's services.
#include "app/app.hpp"

namespace velmar::app {

// Registers the voice state, the native voice entries and the alarm desk.
void register_voice_and_alarms(App& app);

}  // namespace velmar::app
