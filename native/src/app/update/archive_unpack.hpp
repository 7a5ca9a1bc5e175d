#pragma once
// Unpacks an update archive (a gzip-compressed tar of the install
// directory's contents) below a directory, accepting only plain files and
// directories under relative names: absolute names, "..", links, devices
// and other special entries fail the whole archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::update {

// Bounds on what an archive may unpack to, checked from each entry's header
// before anything of it is written: a small archive can expand to a huge
// file or to very many or very deep entries. The defaults sit far above a
// real release (tens of MiB, a few thousand files, a handful of levels).
struct UnpackLimits {
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;  // 2 GiB of file contents
  std::uint64_t max_entries = 200'000;
  std::size_t max_depth = 64;  // name parts of one entry
};

// Everything written is flushed to disk before this returns.
Result<Ok, std::string> unpack_archive(std::string_view archive, int dir_fd, const UnpackLimits& limits = {});

}  // namespace velmar::update
