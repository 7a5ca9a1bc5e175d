#pragma once
// The last check before a plan is trusted: a token or revision that no
// longer matches is read once more, and the conflict reports what that
// second reading found, so the page plans again against the newest state
// rather than one that passed while the check ran.
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::organize {

// `read` answers the current value; `conflict` turns the second reading (a
// value or its failure) into the error to report.
template <class Read, class Conflict>
Result<Ok, NativeError> expect_or_read_again(Read read, const std::string& expected, Conflict conflict) {
  VELMAR_TRY(std::string first, read());
  if (first == expected) return Ok{};
  Result<std::string, NativeError> again = read();
  return fail(conflict(std::move(again)));
}

}  // namespace velmar::organize
