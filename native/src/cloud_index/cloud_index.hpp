#pragma once
// The cloud index: one opaque text the page keeps in the configuration
// directory. Its bytes are never parsed here; what is kept is the size cap,
// the revision, a precondition on every write, the lock against writers in
// other processes and an atomic, durable replacement.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cloud_index/index_lock.hpp"
#include "fs/revision.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

inline constexpr std::size_t kCloudIndexLimit = 8388608;
inline constexpr const char* kCloudIndexName = "cloud-index.json";

struct CloudIndexSnapshot {
  std::optional<std::string> text;  // none: no index yet
  std::optional<std::string> revision;
};
Json to_json(CloudIndexSnapshot&& snapshot);

NativeError cloud_index_too_large();

// The index in the open folder `dir` (shown as `dir_path`).
Result<CloudIndexSnapshot, NativeError> read_index_at(int dir, const std::filesystem::path& dir_path);

// Writes `contents` when `precondition` holds for the current index; the
// revision of what was written.
Result<std::string, NativeError> write_index_at(int dir, const std::filesystem::path& dir_path,
                                                std::string_view contents, const WritePrecondition& precondition,
                                                const LockWait& wait = {});

}  // namespace velmar::cloud
