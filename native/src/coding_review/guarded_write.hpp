#pragma once
// The guarded writer of coding files: a file is replaced only while it
// still holds the content the caller expects (a revision, or no file), so
// an edit made by anyone since it was looked at is refused instead of
// overwritten. Every step goes through the write kit.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "coding_review/safe_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

// The revision of what is at `at` now, none when nothing is there. A link
// or anything but a regular file is refused, never followed.
Result<std::optional<std::string>, NativeError> revision_at(const ResolvedPath& at, const char* inspect_operation);

// Publishes `bytes` at `to` by rename when it holds `expected` (none: only
// where nothing exists). A replaced file's permission bits are kept; a new
// file gets `new_mode` when given, else the private mode of its temporary.
Result<Ok, NativeError> write_bytes(const ResolvedPath& to, std::string_view bytes,
                                    const std::optional<std::string>& expected,
                                    std::optional<mode_t> new_mode = std::nullopt);

// Removes the file at `at` when it still holds `expected`.
Result<Ok, NativeError> remove_expected(const ResolvedPath& at, const std::string& expected, const char* operation);

}  // namespace velmar::coding_review
