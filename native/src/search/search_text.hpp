#pragma once
// How a Markdown file is read and prepared for search: its body and the
// `notes`, `tasks` and `resources` lists of its front matter, lower-cased,
// with deleted items left out.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::search {

inline constexpr std::size_t kSearchTextLimit = 10'485'760;

// Byte-wise: both sides are lower-cased by the caller.
inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The file `name` in the open folder `dir` (shown as `path`), never through
// a link. No text (nullopt) when the file is larger than the limit.
Result<std::optional<std::string>, NativeError> read_search_text(int dir, const std::string& name,
                                                                 const std::string& path);

// (front matter, body), both views into text; the front matter is empty
// when the text has none.
std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text);

using Sections = std::map<std::string, std::string, std::less<>>;
Sections extract_fm_sections(std::string_view front_matter);

// The value without the list items flagged `deleted: true`.
std::string without_deleted_items(std::string_view value);

struct SearchDocument {
  std::string content;
  std::string notes;
  std::string tasks;
  std::string resources;

  static SearchDocument prepare(std::string_view text);
  std::size_t weight() const { return content.size() + notes.size() + tasks.size() + resources.size(); }
};

// The whole text lower-cased with final sigma folded to sigma: a cheap
// test that rules a file out before it is prepared.
class ContentPrefilter {
 public:
  explicit ContentPrefilter(std::string_view text);
  // q is already lowered. False guarantees that no part of the document
  // contains q.
  bool may_contain(std::string_view q) const;

 private:
  std::string lowered_;
};

}  // namespace velmar::search
