#pragma once
// The installed applications that can play audio: found through the
// desktop's handler list, listed for the settings, and checked before a
// file is handed to a requested one. Identifiers are desktop-entry ids
// ("org.example.Player.desktop").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace velmar::audio_player {

// One application the desktop offers for MP3 or WAV files.
struct Handler {
  std::string id;
  std::string name;  // the display name; may be empty
};

// The desktop's handlers of MP3 files, then of WAV files not seen already,
// in the order the desktop gives them. Any failure gives an empty list. The
// app registers the desktop's own at start; tests register fakes.
class HandlerSource {
 public:
  virtual ~HandlerSource() = default;
  virtual std::vector<Handler> audio_handlers() const = 0;
};

struct AudioPlayer {
  std::string id;
  std::string name;
};
Json to_json(const std::vector<AudioPlayer>& players);

// mp3, wav, m4a, aac, aif, aiff, aifc, flac, ogg, oga, opus, caf, wma, alac,
// m4b, amr, mid, midi in any ASCII case.
bool is_audio_path(const std::filesystem::path& path);

// The requested id, trimmed, when the path is an audio file and the id (1 to
// 256 of [A-Za-z0-9._-], not starting with "-") names one of the handlers
// exactly; otherwise none.
std::optional<std::string> player_for(const HandlerSource& source, const std::filesystem::path& path,
                                      const std::optional<std::string>& requested);

// The handlers without the application itself (`own_id`), each named by its
// display name (else its id), ordered by the lower-cased name with ties in
// discovery order, an element with the id of the one before it dropped.
std::vector<AudioPlayer> listing(const std::vector<Handler>& handlers, const std::string& own_id);

}  // namespace velmar::audio_player
