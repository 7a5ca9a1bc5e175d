#pragma once
// A fresh folder directly inside the canonical system temporary folder,
// removed with everything in it at the end of the test.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/system_temp_dir.hpp"

namespace velmar::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::canonical(system_temp_dir()) / "velmar-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmar::test
