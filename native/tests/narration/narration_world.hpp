/*
 * Builds a temporary folder tree with one granted branch and puts narrations into it on request.
 * The constructor creates the folders, grants the workspace and writes the document; after that,
 * save() makes PCM with pcm_of, opens the document's narration folder through folder() and stores
 * the result. The path helpers name where the saved files are expected, so tests can compare
 * against them. Setup steps that fail throw std::runtime_error, which ends the test before it runs
 * over a half-built world.
 */
#pragma once
// Real folders for narration reads: <root>/granted (a workspace grant) with
// a document plan.md, <root>/outside (no grant), and saved narrations made
// by the same code the generation job saves them with.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fs/grant_registry.hpp"
#include "narration/asset_files.hpp"
#include "narration/saved_narration.hpp"
#include "narration/wav.hpp"
#include "support/file_bytes.hpp"
#include "support/state_registry.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

inline constexpr const char* kNarrationId = "0f8b5c3e-2d1a-4b6c-9e7f-1a2b3c4d5e6f";

// `seconds` of a quiet ramp as 24 kHz mono 16-bit PCM.
inline std::string pcm_of(double seconds) {
  // A fraction of a sample is cut off; 3.0 seconds gives 72,000 samples, so 144,000 bytes.
  const auto samples = static_cast<std::size_t>(seconds * 24'000);
  std::string pcm;
  pcm.reserve(samples * 2);
  for (std::size_t i = 0; i < samples; ++i) {
    // The values climb by 37 and wrap below 2000: sample 54 is 1998, sample 55 is 35. They stay
    // positive when read as signed 16-bit, and the low byte is written first.
    const auto v = static_cast<std::uint16_t>((i * 37) % 2000);
    pcm.push_back(static_cast<char>(v & 0xff));
    pcm.push_back(static_cast<char>(v >> 8));
  }
  return pcm;
}

class NarrationWorld {
 public:
  NarrationWorld() {
    // The folders must exist before granted() is called below, because canonical fails on a
    // missing path.
    for (auto* d : {"config", "docs", "granted", "outside"}) std::filesystem::create_directories(dir / d);
    auto loaded = GrantRegistry::load(dir / "config", dir / "docs");
    if (!loaded) throw std::runtime_error(loaded.error().text());
    auto registry = states.manage(*loaded);
    if (!registry->grant_trusted_selection(GrantRole::Workspace, granted()).ok())
      throw std::runtime_error("grant refused");
    write_file(owner(), "# Plan\n");
  }

  std::filesystem::path granted() const { return std::filesystem::canonical(dir / "granted"); }
  std::filesystem::path outside() const { return std::filesystem::canonical(dir / "outside"); }
  std::filesystem::path owner() const { return granted() / "plan.md"; }
  // The audio folder sits under a folder named after the document without its extension: plan.md
  // gives plan/Audio.
  std::filesystem::path audio() const { return granted() / "plan" / "Audio"; }
  std::filesystem::path wav_file(const std::string& id = kNarrationId) const { return audio() / (id + ".wav"); }
  std::filesystem::path sidecar(const std::string& id = kNarrationId) const { return audio() / (id + ".json"); }

  narration::NarrationFolder folder() {
    auto owner_entry = open_parent_by_path(owner());
    if (!owner_entry) throw std::runtime_error(owner_entry.error().text());
    auto made = narration::directory(*owner_entry, true);
    if (!made) throw std::runtime_error(made.error().text());
    return std::move(*made);
  }

  // Two sections of 1.5 s each, by Gemini.
  narration::AudioAsset save(const std::string& id = kNarrationId) {
    const std::string pcm = pcm_of(3.0);
    // The cue bounds are byte offsets into pcm. At 48,000 bytes a second, 72,000 is 1.5 s and
    // 144,000 is the end of the 3 s, so the cues meet without a gap.
    narration::FinishedNarration finished{id,
                                          pcm,
                                          "Quarterly plan",
                                          {"gemini", "gemini-3.8-flash-tts", "Kore", "en", "calm"},
                                          {narration::timed_cue("Intro", "Hello.", 0, 72'000),
                                           narration::timed_cue("Close", "Goodbye.", 72'000, 144'000)}};
    auto saved = narration::save_narration(folder(), std::move(finished));
    if (!saved) throw std::runtime_error(saved.error().text());
    return *saved;
  }

  // Declared before states, so the folders are there first and are given up last.
  TempDir dir;
  StateRegistry states;
};

}  // namespace velmar::test
