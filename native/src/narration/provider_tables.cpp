/*
 * Holds one constant row of choices and defaults for each speech service, and hands the rows out
 * all together or by provider.
 */
#include "narration/provider_tables.hpp"

namespace velmar::narration {

namespace {

constexpr std::string_view kFreeStyle = "calm, clear, conversational";

// Rows are found by enum value, so their order must stay that of Provider. Fields are filled by
// position: the first two optionals are styles and languages, and an empty styles entry means free
// text.
const std::array<ProviderTable, 3> kTables = {{
    {Provider::Gemini, GEMINI_MODELS, GEMINI_VOICES, std::nullopt, std::nullopt, "gemini-3.8-flash-tts", "Kore",
     kFreeStyle, std::nullopt, "Free-text style instructions"},
    {Provider::Grok, GROK_MODELS, GROK_VOICES, GROK_STYLES, GROK_LANGUAGES, "grok-tts", "eve", "natural",
     "Other languages may work with varying accuracy; do not claim documented Polish support for Grok.",
     "Style is one of the listed speech wrapping tags; use natural for unwrapped text. Inline speech tags in "
     "section text are also supported. grok-tts is Velmar's adapter identifier; xAI chooses the synthesis model."},
    {Provider::OpenAI, OPENAI_MODELS, OPENAI_VOICES, std::nullopt, std::nullopt, "gpt-4o-mini-tts", "marin",
     kFreeStyle,
     "Write the script in the requested language; Polish is supported. Voices are optimized for English.",
     "Free-text tone, pace and emotion instructions. Long sections are split into bounded requests while "
     "preserving section timings. Requires an OpenAI Platform API key and separate API billing; Codex/ChatGPT "
     "login is not used."},
}};

}  // namespace

std::span<const ProviderTable> provider_tables() { return kTables; }

// The index is not range-checked; Provider::Grok has the value 1 and so picks the second row.
const ProviderTable& provider_table(Provider provider) { return kTables[static_cast<std::size_t>(provider)]; }

}  // namespace velmar::narration
