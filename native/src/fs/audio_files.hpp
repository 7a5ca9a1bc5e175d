#pragma once
// Audio files as the opener sees them: told by extension, and the players
// the system offers for them.
#include <filesystem>
#include <optional>
#include <string>

#include "fs/launcher.hpp"

namespace velmar {

// mp3, wav, m4a, aac, aif, aiff, aifc, flac, ogg, oga, opus, caf, wma, alac,
// m4b, amr, mid, midi in any ASCII case.
bool is_audio_path(const std::filesystem::path& path);

// The player identifier, trimmed, when the path is an audio file and the
// identifier (1 to 256 of [A-Za-z0-9._-], not starting with "-") is the
// desktop-entry id of an application `launcher` offers for that file.
std::optional<std::string> player_for(const Launcher& launcher, const std::string& path,
                                      const std::optional<std::string>& player);

}  // namespace velmar
