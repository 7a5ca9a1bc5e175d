/*
 * Lists the applications registered for the content types guessed from two probe names. The public
 * factory returns a source whose query runs through DesktopCalls, gathering both types' handlers
 * into one list without duplicates.
 */
#include "platform/gio_audio_handlers.hpp"

#include <gio/gio.h>

#include <array>
#include <string>
#include <vector>

namespace velmar {

namespace {

using audio_player::Handler;

// The two file names whose handlers count as audio players, MP3 first.
constexpr std::array<const char*, 2> kProbeNames{"probe.mp3", "probe.wav"};

void append_handlers(const char* file_name, std::vector<Handler>& out) {
  g_autofree char* type = g_content_type_guess(file_name, nullptr, 0, nullptr);
  if (!type) return;
  GList* apps = g_app_info_get_all_for_type(type);
  for (GList* it = apps; it; it = it->next) {
    GAppInfo* app = G_APP_INFO(it->data);
    // Entries hidden from menus are helpers, not players a user picks.
    if (!g_app_info_should_show(app)) continue;
    const char* id = g_app_info_get_id(app);
    if (!id || !*id) continue;
    bool seen = false;
    // The list is shared by both probe names, so an application registered for MP3 and WAV appears
    // once, at its MP3 place.
    for (const auto& known : out) seen = seen || known.id == id;
    if (seen) continue;
    const char* name = g_app_info_get_name(app);
    out.push_back(Handler{id, name ? name : ""});
  }
  g_list_free_full(apps, g_object_unref);
}

class GioAudioHandlers final : public audio_player::HandlerSource {
 public:
  GioAudioHandlers(std::chrono::milliseconds limit, DesktopCalls& calls) : limit_(limit), calls_(calls) {}

  std::vector<Handler> audio_handlers() const override {
    // The lambda captures nothing, so a query still running after the limit touches neither this
    // object nor the caller's stack.
    auto outcome = calls_.run(limit_, [](GCancellable*) {
      std::vector<Handler> found;
      for (const char* name : kProbeNames) append_handlers(name, found);
      return found;
    });
    // No answer in time gives the same empty list as no players found.
    return outcome.value ? std::move(*outcome.value) : std::vector<Handler>{};
  }

 private:
  std::chrono::milliseconds limit_;
  // Held by reference: the calls must outlive this source.
  DesktopCalls& calls_;
};

}  // namespace

std::shared_ptr<audio_player::HandlerSource> make_gio_audio_handlers(std::chrono::milliseconds limit,
                                                                     DesktopCalls& calls) {
  return std::make_shared<GioAudioHandlers>(limit, calls);
}

}  // namespace velmar
