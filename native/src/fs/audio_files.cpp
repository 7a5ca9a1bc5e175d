#include "fs/audio_files.hpp"

#include <gio/gio.h>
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
  if (id.empty() || id.size() > 256 || id.front() == '-') return false;
  for (char c : id)
    if (!g_ascii_isalnum(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

}  // namespace

bool is_audio_path(const std::filesystem::path& path) {
  const std::string ext = path.extension().native();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  for (auto known : kAudioExtensions)
    if (ext.size() - 1 == known.size() && strncasecmp(ext.c_str() + 1, known.data(), known.size()) == 0) return true;
  return false;
}

std::optional<std::string> player_for(const std::string& path, const std::optional<std::string>& player) {
  if (!player) return std::nullopt;
  const std::string id(trim_white_space(*player));
  if (!is_player_identifier(id) || !is_audio_path(path)) return std::nullopt;
  g_autofree char* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  GList* apps = g_app_info_get_all_for_type(type);
  bool offered = false;
  for (GList* it = apps; it && !offered; it = it->next) {
    const char* app_id = g_app_info_get_id(G_APP_INFO(it->data));
    offered = app_id && id == app_id;
  }
  g_list_free_full(apps, g_object_unref);
  if (!offered) return std::nullopt;
  return id;
}

}  // namespace velmar
