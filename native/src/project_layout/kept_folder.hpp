#pragma once
// A Group or Project folder that an interrupted transaction was to remove,
// or the staging folder of a creation that never started, but that received
// the user's files meanwhile. Recovery never removes
// those files and never leaves the root blocked on them: the folder stays
// in the layout as an ordinary folder, without its marker.
#include <filesystem>
#include <optional>
#include <string_view>

#include "project_layout/layout_marker.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// Where a kept folder now stands; none when nothing had to be kept.
using KeptFolder = std::optional<std::filesystem::path>;

// True when the folder holds anything besides its marker and, for a
// Project, its pages file.
Result<bool, NativeError> holds_user_entries(const std::filesystem::path& folder, LayoutMarkerKind kind);

// True when the folder holds the user's entries and no marker of this kind,
// as a folder kept by `keep_as_ordinary_folder` is left.
Result<bool, NativeError> kept_without_marker(const std::filesystem::path& folder, LayoutMarkerKind kind);

// Moves `folder` to `public_path` unless it stands there already (never
// replacing anything there), then removes its marker of this kind and id. Answers where the folder stands. Running it
// again after a partial run finishes the job.
Result<std::filesystem::path, NativeError> keep_as_ordinary_folder(const std::filesystem::path& folder,
                                                                   const std::filesystem::path& public_path,
                                                                   LayoutMarkerKind kind, std::string_view id);

// The staging folder `stage` (a name in the open private folder
// `transaction_dir`, shown as `transaction_folder`) of a creation whose
// journal was never published, now holding the user's files. Its markers go
// and it moves beside the root, into the open folder `root_parent`, under
// the first free name "<root name> kept files[ N]". Answers where it stands.
// Running it again after a partial run finishes the job.
Result<std::filesystem::path, NativeError> keep_unstarted_stage(int transaction_dir,
                                                                const std::filesystem::path& transaction_folder,
                                                                const std::string& stage, int root_parent,
                                                                const std::filesystem::path& root);

}  // namespace velmar::project_layout
