#pragma once
// narration-settings.json in the application configuration directory: the
// preferred provider, read with the revision a save must still find there.
#include <filesystem>
#include <functional>
#include <string>

#include "fs/revision.hpp"
#include "narration/records.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

inline constexpr const char* kSettingsFile = "narration-settings.json";

// Where the configuration directory is, without creating it, and the same
// directory created (with its parents) when it is missing. Either answers
// why it failed.
struct SettingsFolder {
  std::function<Result<std::filesystem::path, std::string>()> locate;
  std::function<Result<std::filesystem::path, std::string>()> create;
};

// "Voice settings are unavailable." when the directory cannot be located.
Result<std::filesystem::path, NativeError> preference_path(const SettingsFolder& folder);

struct StoredPreference {
  Provider provider = Provider::Gemini;
  // Absent when there is no file, else a match on the text that was read.
  WritePrecondition precondition;
};

// No file: Gemini. A file is read only as a regular file of at most 1,024
// bytes holding exactly {"provider": <name>}.
Result<StoredPreference, NativeError> read_preference(const std::filesystem::path& path);

}  // namespace velmar::narration
