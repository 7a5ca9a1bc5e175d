#pragma once
// One flush of a finished stage of the organize migration: each file it made
// and each folder whose entries it changed, once, after all of them changed.
// Every file's bytes go to the device before the first flush waits, so the
// file system commits the stage together rather than change by change; and
// only what the stage touched is waited for, never the rest of the disk.
#include <filesystem>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::organize {

inline constexpr const char* kStageFlushStep = "Sync organized library";

Result<Ok, NativeError> flush_stage(const std::vector<std::filesystem::path>& files,
                                    const std::vector<std::filesystem::path>& folders);

}  // namespace velmar::organize
