/*
 * Joins the stored preference, the cached keys and the provider tables into one JSON reply. The
 * subject is the provider asked about or else the preferred one, and it is the only one looked up
 * through has_key. A failing settings call ends the whole status with its error.
 */
#include "narration/status.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "narration/provider_tables.hpp"
#include "narration/validation.hpp"

namespace velmar::narration {

namespace {

// true, false, or null for "not known without asking the keyring".
using KeyState = std::optional<bool>;

// An empty optional has to become null here, since false would claim that there is no key.
Json key_json(KeyState state) { return state ? Json(*state) : Json(nullptr); }

Json names(std::span<const std::string_view> list) {
  Json out = Json::array();
  for (std::string_view name : list) out.push_back(name);
  return out;
}

Json description(const ProviderTable& table, KeyState configured) {
  Json out{{"provider", provider_name(table.provider)},
           {"models", names(table.models)},
           {"voices", names(table.voices)},
           {"configured", key_json(configured)},
           {"defaultModel", table.default_model},
           {"defaultVoice", table.default_voice},
           {"defaultStyle", table.default_style},
           {"delivery", table.delivery}};
  // A table without these lists yields no such keys at all, rather than null, so readers must test
  // for their presence.
  if (table.languages) out["languages"] = names(*table.languages);
  if (table.language_notes) out["languageNotes"] = *table.language_notes;
  if (table.styles) out["styles"] = names(*table.styles);
  return out;
}

}  // namespace

Result<Json, NativeError> narration_status(VoiceSettings& settings, bool refresh, std::optional<Provider> provider) {
  // Needed even when `provider` is given, because the reply names the preferred provider either
  // way.
  VELMAR_TRY(Provider preferred, settings.preferred_provider());
  const Provider subject = provider.value_or(preferred);
  KeyState subject_state;
  if (refresh) {
    VELMAR_TRY(bool present, settings.has_key(subject));
    subject_state = present;
  }
  // Read after a refresh, so a key it just cached shows for its provider.
  VELMAR_TRY(std::vector<Provider> cached, settings.cached_keys());
  // The refreshed subject is tested first, or a confirmed "no key" would fall through to null.
  // After a refresh of OpenAI that finds no key, OpenAI gives false, Grok gives true if its key is
  // cached, and Gemini, if not cached, gives null. Without a refresh false cannot occur.
  auto state_of = [&](Provider p) -> KeyState {
    if (p == subject && refresh) return subject_state;
    if (std::find(cached.begin(), cached.end(), p) != cached.end()) return true;
    return std::nullopt;
  };
  Json providers = Json::array();
  for (const ProviderTable& table : provider_tables()) providers.push_back(description(table, state_of(table.provider)));
  // The top-level `configured` comes from the same state_of as the list, so the two cannot
  // disagree.
  return Json{{"provider", provider_name(subject)},
              {"preferredProvider", provider_name(preferred)},
              {"providers", std::move(providers)},
              {"supported", true},
              {"configured", key_json(state_of(subject))},
              {"maximumSeconds", kMaximumSeconds},
              {"maximumSections", kMaxSections}};
}

}  // namespace velmar::narration
