#pragma once
// Proofs that an entry a transaction is about to touch is still the one the
// page saw: same path, same entry token, same marker identity, same device
// and inode.
#include <filesystem>
#include <string>
#include <string_view>

#include "project_layout/journal_records.hpp"
#include "project_layout/layout_marker.hpp"
#include "project_layout/marker_scan.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// The current token when it equals `expected`, else revision_conflict.
Result<std::string, NativeError> verify_expected_token(const std::filesystem::path& path, std::string_view expected);
// Component by component, without touching the disk.
Result<Ok, NativeError> verify_expected_path(const std::filesystem::path& actual, const std::filesystem::path& expected);
// Exactly this kind's valid marker with this identity, and no other marker.
Result<Ok, NativeError> verify_marker_identity(const std::filesystem::path& directory, LayoutMarkerKind kind,
                                               std::string_view id);

// Device and inode of a real directory (links not followed).
Result<DirectoryEntryIdentity, NativeError> capture_directory_entry_identity(const std::filesystem::path& path);
Result<Ok, NativeError> verify_directory_entry_identity(const std::filesystem::path& path,
                                                        const DirectoryEntryIdentity& expected);

// Refuses an identity some folder of the scan already carries.
Result<Ok, NativeError> ensure_identity_available(const MarkerScan& scan, LayoutMarkerKind kind, std::string_view id);

// True for a real directory, false when nothing is there.
Result<bool, NativeError> optional_real_directory(const std::filesystem::path& path);

}  // namespace velmar::project_layout
