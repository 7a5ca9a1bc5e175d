#pragma once
// Stored or Deflated per file: small files are always deflated; larger ones
// are sampled at their start, middle and end, and stored when a sample
// barely compresses (media and archives gain nothing and cost time).
#include <sys/stat.h>

#include <cstdint>

#include "backup/zip_writer.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::backup {

inline constexpr std::uint64_t kAlwaysDeflateBelow = 131072;
inline constexpr std::size_t kSampleBytes = 16384;
inline constexpr std::uint64_t kStoredRatioPercent = 95;

// Leaves `fd` at its start.
Result<ZipMethod, NativeError> backup_compression(int fd, std::uint64_t size);

// Size, or the modification time to the nanosecond, differs.
bool metadata_changed(const struct stat& before, const struct stat& after);

}  // namespace velmar::backup
