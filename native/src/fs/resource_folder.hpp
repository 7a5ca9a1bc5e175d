#pragma once
// Resource folders: a saved Markdown document notes.md may own the sibling
// folder "notes", which counts as its resource folder only while it is a
// real directory holding the marker ".velmar-resources" with the exact
// marker content. An unmarked folder of that name is never taken over.
#include <filesystem>
#include <optional>
#include <string_view>

#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::resource_files {

inline constexpr const char* kMarkerName = ".velmar-resources";
inline constexpr std::string_view kMarkerContent = "velmar-resource-folder/v1\n";

// The folder path of `document` (md, mdlock or markdown in any ASCII case),
// computed from the text alone.
Result<std::filesystem::path, NativeError> folder(const std::filesystem::path& document);

// Each works through the document's opened folder; the path forms open it
// by path for callers that hold a checked path.

// The folder when it exists as a real, marked directory; else nothing.
Result<std::optional<std::filesystem::path>, NativeError> managed_folder(const GrantedPath& document);
Result<std::optional<std::filesystem::path>, NativeError> managed_folder(const std::filesystem::path& document);

// The managed folder, created with its marker when there is none. A
// half-created folder is removed again before the error is returned.
Result<std::filesystem::path, NativeError> ensure_folder(const GrantedPath& document);
Result<std::filesystem::path, NativeError> ensure_folder(const std::filesystem::path& document);

// Copies (or with `move`, moves) the regular file `source` into the
// document's resource folder under a free name ("photo (1).png", ...) and
// returns its new path. A source that changes during the copy is kept and
// the copy removed.
Result<std::filesystem::path, NativeError> import_file(const std::filesystem::path& source,
                                                       const GrantedPath& document, bool move);
Result<std::filesystem::path, NativeError> import_file(const std::filesystem::path& source,
                                                       const std::filesystem::path& document, bool move);

}  // namespace velmar::resource_files
