#pragma once
// Where an import moves the source paths of another computer: each root and
// document of the archive is a source with its new place, and a path goes
// where the longest source that holds it (the path itself or one of its
// folders) goes, the earliest added among equals. Paths are compared by the
// transfer's comparison key, so drive and network paths ignore letter case.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

// `base` and `name` joined by one slash, as paths are shown to the page.
std::string join_shown_path(std::string_view base, std::string_view name);

class PathMapping {
 public:
  // Refused when `source` already goes elsewhere.
  Result<Ok, NativeError> add(std::string_view source, const std::string& destination);
  std::optional<std::string> map(std::string_view path) const;

 private:
  struct Source {
    std::string form;
    std::string destination;
    std::size_t order;
  };
  std::unordered_map<std::string, Source> sources_;
};

}  // namespace velmar::transfer
