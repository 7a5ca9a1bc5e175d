#pragma once
// Journals keep paths in display form, which is lossy for names that are not
// UTF-8 or hold a backslash; such a path could never be found again by
// recovery, so transactions refuse it before anything is changed.
#include <filesystem>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

Result<Ok, NativeError> ensure_journalable_path(const std::filesystem::path& path);

}  // namespace velmar::project_layout
