#pragma once
// The audio players through GIO: the desktop entries that declare the MIME
// types GIO guesses for an MP3 and a WAV file name, asked on a thread of
// their own within a time limit. No probe files are made: the type comes
// from the name alone.
#include <chrono>
#include <memory>

#include "audio_player/audio_player.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

inline constexpr std::chrono::milliseconds kAudioHandlersLimit{5000};

std::shared_ptr<audio_player::HandlerSource> make_gio_audio_handlers(
    std::chrono::milliseconds limit = kAudioHandlersLimit, DesktopCalls& calls = desktop_calls());

}  // namespace velmar
