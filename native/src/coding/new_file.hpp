#pragma once
// The write of a new coding file in a folder held open: temporary file,
// rename without replacement.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding {

// Publishes `data` as the new file `name` in the open folder `dir` with
// `mode`; already_exists when anything is there. Nothing is flushed: the
// caller puts the whole tree on the device at once (sync_file_system)
// before anything uses it.
Result<Ok, NativeError> write_new_at(int dir, const std::filesystem::path& shown_dir, const std::string& name,
                                     std::string_view data, mode_t mode);

}  // namespace velmar::coding
