#pragma once
// Whole-file reads and writes and folder listings for test set-ups and
// checks, without the product's own paths (which the tests examine).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::test {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file of `size` bytes that takes no room on disk (one hole of NUL bytes),
// so size limits can be met without writing gigabytes.
inline std::filesystem::path sparse_file(const std::filesystem::path& p, std::uintmax_t size) {
  write_file(p, "");
  std::filesystem::resize_file(p, size);
  return p;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmar::test
