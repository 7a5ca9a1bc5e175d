/*
 * Converts between the names used outside and the enum values for providers, efforts and profiles.
 * Both directions rely on position: a name's index in its table is cast to the enum or back, so
 * the readers and the name functions agree only while tables and enums share one order.
 */
#include "agents/provider.hpp"

#include <array>

namespace velmar::agents {

namespace {

// A new provider needs an entry at the same index in both tables, since one is searched by name
// and the other is indexed by the enum.
constexpr std::array<std::string_view, 4> kProviderNames = {"openai", "anthropic", "gemini", "xai"};
constexpr std::array<std::string_view, 4> kPrograms = {"codex", "claude", "gemini", "grok"};
constexpr std::array<std::string_view, 9> kEfforts = {"auto", "none", "minimal", "low", "medium",
                                                      "high", "xhigh", "max", "ultra"};
constexpr std::array<std::string_view, 2> kProfiles = {"document-assistant", "coding"};

// Matches exactly, case included. For the profile "x" the error reads: unknown variant `x`,
// expected one of `document-assistant`, `coding`.
template <std::size_t N>
Result<std::size_t, NativeError> read_variant(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) return i;
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
  return fail(NativeError::invalid("unknown variant `" + std::string(name) + "`, expected one of " + expected));
}

}  // namespace

std::string_view program_name(Provider provider) { return kPrograms[static_cast<std::size_t>(provider)]; }

std::string_view effort_name(Effort effort) { return kEfforts[static_cast<std::size_t>(effort)]; }

Result<Provider, NativeError> read_provider(std::string_view name) {
  VELMAR_TRY(std::size_t i, read_variant(name, kProviderNames));
  return static_cast<Provider>(i);
}

Result<Effort, NativeError> read_effort(std::string_view name) {
  VELMAR_TRY(std::size_t i, read_variant(name, kEfforts));
  return static_cast<Effort>(i);
}

Result<Profile, NativeError> read_profile(std::string_view name) {
  VELMAR_TRY(std::size_t i, read_variant(name, kProfiles));
  return static_cast<Profile>(i);
}

}  // namespace velmar::agents
