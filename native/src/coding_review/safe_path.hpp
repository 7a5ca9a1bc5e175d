#pragma once
// A relative path resolved folder by folder beneath an open base folder,
// never crossing a link: every folder on the way is opened without
// following one, so a link planted anywhere in the path is refused rather
// than followed out of the base. The last component is left to the reader
// or writer, which refuse a link there themselves.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding_review {

struct ResolvedPath {
  UniqueFd parent;              // the open folder holding the last component
  std::string name;             // the last component
  std::filesystem::path shown;  // the base's shown path joined with the path
};

// `rel` must be a plain relative path that is not excluded. With `create`,
// missing folders are made (one level at a time, default mode), and each
// one made is added to `made` (relative to the base) when given.
Result<ResolvedPath, NativeError> safe_path(int base, const std::filesystem::path& shown, std::string_view rel,
                                            bool create, std::vector<std::string>* made = nullptr);

// The folders of the last path resolved below an open base, kept open.
// Paths taken in byte order share their leading folders (all paths below a
// folder sort together), so a tree written in that order resolves each of
// its folders once, with the checks of safe_path, holding at most one
// descriptor per level.
class FolderChain {
 public:
  struct Entry {
    int parent;  // open while the chain is and until the next resolve
    std::string name;
    std::filesystem::path shown;
  };
  // `base` stays the caller's and must outlive the chain.
  FolderChain(int base, std::filesystem::path shown) : base_(base), shown_(std::move(shown)) {}
  Result<Entry, NativeError> resolve(std::string_view rel, bool create);

 private:
  int base_;
  std::filesystem::path shown_;
  std::vector<std::string> names_;  // the open folders' names, outermost first
  std::vector<UniqueFd> folders_;
};

// Opens a folder readably (so that it can be flushed) without following a
// final link.
UniqueFd open_directory_at(int dir, const char* name);

}  // namespace velmar::coding_review
