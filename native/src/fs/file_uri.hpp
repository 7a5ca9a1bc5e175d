#pragma once
// Local file URIs as dialogs and launchers hand them over.
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmar {

// The local path a "file:" URI names (scheme in any case), or nothing when
// it names another host's file or is not a well-formed file URI: no "#",
// a host that is absent or "localhost", and percent escapes of two hex
// digits that decode to neither NUL nor "/". Nothing else is decoded or
// refused: "?" stays part of the name.
std::optional<std::filesystem::path> local_path_of_file_uri(std::string_view uri);

}  // namespace velmar
