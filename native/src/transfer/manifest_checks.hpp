#pragma once
// What every reader checks of a decoded manifest before trusting anything in
// it: format and version, text lengths, record counts, the fixed exclusions,
// unique roots, documents at portable places under their roots with their
// digests, the size budget, placeholders, hierarchy and companions. Pure.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

inline constexpr std::uint64_t kMaxTransferBytes = 10737418240ull;
inline constexpr std::uint64_t kMaxDocumentBytes = 67108864;
inline constexpr std::size_t kMaxRoots = 64;
inline constexpr std::size_t kMaxRecords = 100000;

// The entry names the archive must hold.
Result<std::set<std::string>, NativeError> validate_manifest(const TransferManifest& manifest);
Result<Ok, NativeError> validate_companions(const TransferManifest& manifest);

Result<Ok, NativeError> validate_short_text(std::string_view label, std::string_view text, std::size_t max);
Result<Ok, NativeError> validate_layout_id(std::string_view id);
// Adds, then checks the 10 GiB budget; the total keeps the amount.
Result<Ok, NativeError> checked_add_bytes(std::uint64_t& total, std::uint64_t amount);
bool is_transfer_archive(const std::filesystem::path& path);

}  // namespace velmar::transfer
