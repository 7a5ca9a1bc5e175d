#pragma once
// The outcome of one check as the interface sees it, and the workspace keeps
// as its last check.
#include <cstdint>
#include <optional>
#include <string>

#include "coding_checks/project_command.hpp"

namespace velmar::coding_checks {

struct CheckReceipt {
  std::string id;      // 32 lower-case hex digits, new for every check
  std::string status;  // "passed", "failed", "cancelled", "timedOut"
  // None when the program did not end by a normal exit.
  std::optional<std::int32_t> exitCode;
  std::string output;  // UTF-8, invalid sequences as U+FFFD
  std::uint64_t durationMs = 0;
  ProjectCommand command;
  bool operator==(const CheckReceipt&) const = default;
};

// Keys in the field order; exitCode null when none.
Json receipt_to_json(const CheckReceipt& receipt);

// 32 lower-case hex digits from the system's random source.
Result<std::string, NativeError> nonce();

}  // namespace velmar::coding_checks
