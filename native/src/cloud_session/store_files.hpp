#pragma once
// The private files of the credential store, each opened and replaced
// relative to the open configuration folder: never through a link, always
// 0600, read with a fixed upper bound, replaced only by renaming a complete,
// flushed temporary file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "cloud_index/config_root.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::cloud_session {

// The configuration folder the store's files live in, held open.
using ConfigFolder = cloud::ConfigRoot;

// The error texts of one store file.
struct StoreFileNames {
  std::string_view name;           // "cloud-session-state.json"
  std::string_view label;          // temporary-file label
  std::string_view what;           // "cloud session state", in operation texts
  std::string_view too_large;      // limit_reached text
  std::size_t max_bytes;
};

// The file's bytes (at most names.max_bytes, in wiped memory), or none when
// there is no file. Opening brings its permissions to 0600.
Result<std::optional<age::WipedBytes>, NativeError> read_store_file(const ConfigFolder& folder,
                                                                       const StoreFileNames& names);

// Replaces the file with `bytes`.
Result<Ok, NativeError> write_store_file(const ConfigFolder& folder, const StoreFileNames& names,
                                         std::string_view bytes);

// Removes the file; a missing one is success.
Result<Ok, NativeError> remove_store_file(const ConfigFolder& folder, const StoreFileNames& names);

}  // namespace velmar::cloud_session
