#pragma once
// Whether sandboxes can start here: bubblewrap must be installed and the
// kernel must let this user make namespaces. Either missing gives the one
// unsupported answer, and nothing runs unconfined instead.
#include <filesystem>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::sandbox {

inline constexpr const char* kBwrap = "/usr/bin/bwrap";
inline constexpr const char* kUnavailable = "The native project-command sandbox is unavailable";

// Starts an empty sandbox once per bubblewrap path and keeps the answer
// (the probe is bounded in time; a probe that could not be run at all is
// asked again next time).
Result<Ok, NativeError> available(const std::filesystem::path& bwrap = kBwrap);

}  // namespace velmar::sandbox
