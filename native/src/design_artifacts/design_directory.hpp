#pragma once
// A document's design artifacts: Markdown files named "<id>.md" (a
// lower-case UUID version 4) in the "Designs" folder of its resource
// folder. The page writes and reads the files; this finds the folder,
// creates it when asked, and lists the artifacts in it. Every step works
// through the owner's opened folders, so a link is never followed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::design_artifacts {

inline constexpr const char* kDesignsFolder = "Designs";
// The listing looks at no more entries than this, in listing order.
inline constexpr std::size_t kMaxExamined = 201;

struct DesignDirectory {
  std::optional<std::filesystem::path> directory;  // the resource folder; none when missing and not created
  std::vector<std::filesystem::path> paths;        // ascending by bytes
};
Json to_json(const DesignDirectory& designs);

// The owner's resource folder and its artifacts. With `create` the resource
// folder and "Designs" are made when missing; a folder made before a later
// failure stays.
Result<DesignDirectory, NativeError> inspect(const GrantedPath& owner, bool create);

}  // namespace velmar::design_artifacts
