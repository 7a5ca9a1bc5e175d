#pragma once
// Reads a finished archive back before it is published: the central
// directory and every local header must agree, and every entry must
// decompress to the size and CRC-32 it claims. A writer fault therefore
// fails the backup instead of publishing a broken file.
#include <cstdint>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace velmar::backup {

struct ExpectedEntry {
  std::string name;
  std::uint64_t size = 0;
};

// The file at `fd` (read from its start, left open) holds exactly
// `expected`, in order. The error is the reader's text; a mismatch in
// count is told apart so the caller can name it.
enum class CheckFault { Unreadable, Count };
struct CheckError {
  CheckFault fault;
  std::string message;
};
Result<Ok, CheckError> check_archive(int fd, const std::vector<ExpectedEntry>& expected);

}  // namespace velmar::backup
