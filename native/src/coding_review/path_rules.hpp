#pragma once
// Which relative paths of a coding project count at all: names never
// copied or applied (dependencies, secrets, internal files), and the form
// a relative path must have.
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

// True when one component of the `/`-separated path is excluded; a
// component that is not UTF-8 excludes the path.
bool excluded(std::string_view path);
bool excluded_name(std::string_view component);

// The path itself when it is a plain relative path inside the project:
// 1 to 1,024 bytes of UTF-8, no control characters or backslash, at most
// 32 components, none of them `..`, no leading `/` or `.`.
Result<std::string_view, NativeError> relative(std::string_view path);

// The components of a `/`-separated path, without empty ones and `.`.
std::vector<std::string> path_components(std::string_view path);

}  // namespace velmar::coding_review
