#pragma once
// The process-wide cache of prepared documents, keyed by the SHA-256 of the
// file's text and evicted least-recently-used.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "search/search_text.hpp"
#include "support/guarded.hpp"

namespace velmar::search {

using SharedDocument = std::shared_ptr<const SearchDocument>;

class SearchCache {
 public:
  static constexpr std::size_t kMaxDocuments = 512;
  static constexpr std::size_t kMaxWeight = 16'777'216;
  static constexpr std::size_t kMaxDocumentWeight = 524'288;

  // From the cache, or prepared (and cached when light enough).
  SharedDocument prepared_document(std::string_view text);
  bool contains(std::string_view text);

 private:
  struct Entry {
    SharedDocument document;
    std::uint64_t last_use;
  };
  struct State {
    std::unordered_map<std::string, Entry> entries;
    std::uint64_t tick = 0;
    std::size_t weight = 0;
  };
  Guarded<State> state_;
};

// SEARCH_CACHE, shared by both searches.
SearchCache& search_cache();
inline SharedDocument prepared_document(std::string_view text) { return search_cache().prepared_document(text); }

}  // namespace velmar::search
