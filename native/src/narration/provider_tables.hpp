#pragma once
// What each speech service supports: its models, voices and styles, and the
// defaults and guidance the voice settings and the agents are shown. The one
// source for both the input check and the catalogue, so nothing can be
// offered that the check would refuse. Names compare byte for byte.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "narration/records.hpp"

namespace velmar::narration {

inline constexpr std::array<std::string_view, 2> GEMINI_MODELS = {"gemini-3.8-flash-tts",
                                                                  "gemini-3.8-flash-lite-tts"};
inline constexpr std::array<std::string_view, 8> GEMINI_VOICES = {"Kore", "Puck",    "Charon",  "Aoede",
                                                                  "Leda", "Orus",    "Iapetus", "Achernar"};
inline constexpr std::array<std::string_view, 1> GROK_MODELS = {"grok-tts"};
inline constexpr std::array<std::string_view, 28> GROK_VOICES = {
    "carina", "zagan", "helix",  "orion",  "luna",   "iris",  "altair", "zenith", "perseus", "helios",
    "lux",    "kepler", "rigel", "cosmo",  "celeste", "ursa", "sirius", "lumen",  "castor",  "naksh",
    "atlas",  "aurora", "liora", "ara",    "eve",    "leo",   "rex",    "sal"};
inline constexpr std::array<std::string_view, 7> GROK_STYLES = {"natural", "soft", "whisper", "loud",
                                                                "slow",    "fast", "emphasis"};
// Advice for the caller only: the check takes any code of letters and "-".
inline constexpr std::array<std::string_view, 21> GROK_LANGUAGES = {
    "auto", "en", "ar-EG", "ar-SA", "ar-AE", "bn", "zh", "fr",    "de",    "hi", "id",
    "it",   "ja", "ko",    "pt-BR", "pt-PT", "ru", "es-MX", "es-ES", "tr", "vi"};
inline constexpr std::array<std::string_view, 1> OPENAI_MODELS = {"gpt-4o-mini-tts"};
inline constexpr std::array<std::string_view, 13> OPENAI_VOICES = {
    "alloy", "ash", "ballad", "coral", "echo", "fable", "nova", "onyx", "sage", "shimmer", "verse", "marin", "cedar"};

struct ProviderTable {
  Provider provider;
  std::span<const std::string_view> models;
  std::span<const std::string_view> voices;
  // Set when the style must be one of these names; otherwise it is free text.
  std::optional<std::span<const std::string_view>> styles;
  std::optional<std::span<const std::string_view>> languages;
  std::string_view default_model;
  std::string_view default_voice;
  std::string_view default_style;
  std::optional<std::string_view> language_notes;
  std::string_view delivery;
};

// The three services, in the order Gemini, Grok, OpenAI.
std::span<const ProviderTable> provider_tables();
const ProviderTable& provider_table(Provider provider);

}  // namespace velmar::narration
