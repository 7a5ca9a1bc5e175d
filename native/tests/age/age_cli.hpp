#pragma once
// Drives Debian's `age` and `age-keygen` on files in a private folder, so the
// codec is checked against the reference tool in both directions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace velmar::test {

class AgeCli {
 public:
  // A fresh identity from age-keygen; its file is identity_file().
  AgeCli();
  std::string identity_text() const;  // the AGE-SECRET-KEY-1… line
  std::string recipient_text() const;  // age-keygen -y
  std::string identity_file() const { return (dir_ / "key.txt").string(); }

  // age -e [-a] -r … of `plaintext`; none when age fails.
  std::optional<std::string> encrypt(std::string_view plaintext, const std::vector<std::string>& recipients,
                                     bool armor);
  // age -d -i <identity file>; none when age refuses the file.
  std::optional<std::string> decrypt(std::string_view file);
  // age -d with another identity text.
  std::optional<std::string> decrypt_with(std::string_view file, std::string_view identity_text);

 private:
  // Runs argv with stdout into `out`; the exit status, or -1.
  int run(const std::vector<std::string>& argv, const std::string& out) const;
  std::string next_path(std::string_view stem);

  TempDir dir_;
  int counter_ = 0;
};

}  // namespace velmar::test
