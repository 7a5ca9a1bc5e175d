/*
 * Checks a requested player against the desktop's handlers and turns those handlers into a sorted
 * list for display. Both work on plain handler records, so the source of these can be exchanged.
 * Files are judged by their names alone and never opened.
 */
#include "audio_player/audio_player.hpp"

#include <strings.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::audio_player {

namespace {

constexpr std::array<std::string_view, 18> kAudioExtensions{
    "mp3", "wav", "m4a", "aac", "aif", "aiff", "aifc", "flac", "ogg",
    "oga", "opus", "caf", "wma", "alac", "m4b", "amr", "mid", "midi"};

constexpr std::size_t kMaxIdBytes = 256;

bool is_player_identifier(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes || id.front() == '-') return false;
  for (char c : id) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// Full Unicode lower case in the root locale: names sort the same in every
// language setting.
std::string sort_key(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

Json to_json(const std::vector<AudioPlayer>& players) {
  Json out = Json::array();
  for (const auto& player : players) out.push_back(Json{{"id", player.id}, {"name", player.name}});
  return out;
}

bool is_audio_path(const std::filesystem::path& path) {
  // extension() gives nothing for a name whose only dot is its first byte.
  const std::string ext = path.extension().native();
  // The extension includes its dot, so a size below 2 means there is none or just a dot.
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  // The lengths must agree first, since the comparison covers only the known extension's length
  // and would otherwise accept ".mp3x" as "mp3".
  for (auto known : kAudioExtensions)
    if (ext.size() - 1 == known.size() && strncasecmp(ext.c_str() + 1, known.data(), known.size()) == 0) return true;
  return false;
}

std::optional<std::string> player_for(const HandlerSource& source, const std::filesystem::path& path,
                                      const std::optional<std::string>& requested) {
  if (!requested) return std::nullopt;
  const std::string id(trim_white_space(*requested));
  // Both checks come before the handlers are fetched, so a malformed id or another kind of file
  // costs no query.
  if (!is_player_identifier(id) || !is_audio_path(path)) return std::nullopt;
  // The application itself counts here: only the listing leaves it out.
  for (const auto& handler : source.audio_handlers())
    if (handler.id == id) return id;
  return std::nullopt;
}

std::vector<AudioPlayer> listing(const std::vector<Handler>& handlers, const std::string& own_id) {
  // Keeps the key beside the player, so each name is lower-cased once and not at every comparison.
  struct Keyed {
    std::string key;
    AudioPlayer player;
  };
  std::vector<Keyed> keyed;
  for (const auto& handler : handlers) {
    if (handler.id == own_id) continue;
    std::string name = handler.name.empty() ? handler.id : lossy_utf8(handler.name);
    // Braced initialisers are evaluated left to right, so the key is made before the name is moved
    // away.
    keyed.push_back({sort_key(name), {handler.id, std::move(name)}});
  }
  // Keys compare by bytes, which in UTF-8 is code point order: "éclair" sorts after "zebra".
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<AudioPlayer> out;
  // Only neighbours are compared, so one id under two different names can appear twice when
  // another player sorts between them.
  for (auto& entry : keyed)
    if (out.empty() || out.back().id != entry.player.id) out.push_back(std::move(entry.player));
  return out;
}

}  // namespace velmar::audio_player
