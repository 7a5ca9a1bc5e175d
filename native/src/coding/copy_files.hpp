#pragma once
// Writing a project's files, read whole beforehand, into a new workspace's
// two copies: the working copy and the untouched baseline.
#include <filesystem>
#include <map>
#include <string>

#include "coding_review/working_copy.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding {

// Both copies of `files` below the open folders `project` and `baseline`
// (shown as `shown` + "project" / "baseline"), each file created in place
// with its mode (0600, 0700 for an owner-executable one) and nothing
// flushed: the caller puts the whole tree on the device at once before
// anything uses it. The revisions of the files for the baseline map.
//
// A few threads share the work once a copy is large enough, each taking a
// run of neighbouring paths so that it opens each of its folders once; the
// error answered is the one of the first file in path order that failed.
Result<std::map<std::string, std::string>, NativeError> copy_files(const coding_review::Inventory& files,
                                                                   int project, int baseline,
                                                                   const std::filesystem::path& shown);

}  // namespace velmar::coding
