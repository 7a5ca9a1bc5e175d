#pragma once
// Path tests the plan, the driver and recovery share; paths compare
// component by component, never as text.
#include <filesystem>

#include "support/utf8.hpp"

namespace velmar::organize {

// `path` is `root` or lies beneath it; the rest of `path` through `rest`.
inline bool within(const std::filesystem::path& path, const std::filesystem::path& root,
                   std::filesystem::path::const_iterator* rest = nullptr) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  if (rest) *rest = p;
  return true;
}

// A plan's folder as its components name it: a trailing or doubled
// separator names the same folder ("/r/P -- Project/" is "/r/P -- Project").
inline std::filesystem::path by_components(const std::filesystem::path& path) {
  std::filesystem::path out = path.root_path();
  for (const auto& part : path.relative_path())
    if (!part.empty()) out /= part;
  return out;
}

inline bool strictly_beneath(const std::filesystem::path& path, const std::filesystem::path& root) {
  return within(path, root) && path != root;
}

inline bool has_utf8_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && is_valid_utf8(name);
}

}  // namespace velmar::organize
