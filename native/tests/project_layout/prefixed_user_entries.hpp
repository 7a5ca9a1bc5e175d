#pragma once
// Entries of the user's that happen to carry a transaction prefix beside the
// root: a file, a link, private folders holding files (one of them a file
// bearing an unpublished journal's name), folders open to others, and an
// empty private folder, which is what a transaction leaves before its
// journal.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "project_layout/layout_fixture.hpp"

namespace velmar::project_layout::test {

class PrefixedUserEntries {
 public:
  PrefixedUserEntries(const std::filesystem::path& base, const std::string& prefix, const std::string& preparing_name)
      : base_(base), empty_(base / (prefix + "5-empty")) {
    namespace fs = std::filesystem;
    // "0-" sorts before every real transaction folder, "~-" after it.
    const auto folder = [&](const std::string& name, mode_t mode) {
      const fs::path path = base / (prefix + name);
      fs::create_directory(path);
      ::chmod(path.c_str(), mode);
      names_.push_back(path.filename().string());
      return path;
    };
    write_file(base / (prefix + "0-a-file"), "mine");
    names_.push_back(prefix + "0-a-file");
    write_file(folder("0-a-folder", 0700) / "note.md", "# mine\n");
    const fs::path named = folder("0-named", 0700);
    write_file(named / preparing_name, "{");
    write_file(named / "note.md", "# mine too\n");
    folder("~-open", 0755);
    write_file(folder("~-open-full", 0750) / "note.md", "# shared\n");
    fs::create_symlink(base / "elsewhere", base / (prefix + "~-link"));
    names_.push_back(prefix + "~-link");
    fs::create_directory(empty_);
    ::chmod(empty_.c_str(), 0700);
    made_ = held();
  }

  // What the user's entries hold: each file's bytes, each link's target,
  // each folder's mode and files.
  std::map<std::string, std::string> held() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (const auto& name : names_) {
      const fs::path path = base_ / name;
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) out[name] = "link to " + fs::read_symlink(path).string();
      else if (S_ISREG(st.st_mode)) out[name] = read_file(path);
      else out[name] = "folder " + std::to_string(st.st_mode & 0777);
      if (S_ISDIR(st.st_mode))
        for (const auto& [file, bytes] : tree_of(path)) out[name + "/" + file] = bytes;
    }
    return out;
  }
  const std::map<std::string, std::string>& made() const { return made_; }
  const std::filesystem::path& empty() const { return empty_; }

 private:
  std::filesystem::path base_, empty_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> made_;
};

}  // namespace velmar::project_layout::test
