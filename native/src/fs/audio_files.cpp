/*
 * Recognises audio paths by extension and checks a requested player against them. The requested
 * identifier passes the cheap checks on its spelling and on the path first, and the launcher is
 * asked only about a pair that passed both.
 */
#include "fs/audio_files.hpp"

#include <strings.h>

#include <array>
#include <string_view>

#include "fs/white_space.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {

constexpr std::array<std::string_view, 18> kAudioExtensions{
    "mp3", "wav", "m4a", "aac", "aif", "aiff", "aifc", "flac", "ogg",
    "oga", "opus", "caf", "wma", "alac", "m4b", "amr", "mid", "midi"};

bool is_player_identifier(std::string_view id) {
  // Refusing a leading dash keeps the identifier from reading as a command-line option.
  if (id.empty() || id.size() > 256 || id.front() == '-') return false;
  for (char c : id) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace

bool is_audio_path(const std::filesystem::path& path) {
  const std::string ext = path.extension().native();
  // The extension keeps its dot, so a size below 2 means none or a bare dot; "a.MP3" gives ".MP3",
  // and its 3 characters after the dot match "mp3".
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  for (auto known : kAudioExtensions)
    if (ext.size() - 1 == known.size() && strncasecmp(ext.c_str() + 1, known.data(), known.size()) == 0) return true;
  return false;
}

std::optional<std::string> player_for(const Launcher& launcher, const std::string& path,
                                      const std::optional<std::string>& player) {
  if (!player) return std::nullopt;
  const std::string id(trim_white_space(*player));
  if (!is_player_identifier(id) || !is_audio_path(path)) return std::nullopt;
  if (!launcher.offers(path, id)) return std::nullopt;
  return id;
}

}  // namespace velmar
