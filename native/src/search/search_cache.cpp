/*
 * Keeps prepared search documents so that an unchanged text is not split and lowered again. A
 * lookup hashes the text; a miss prepares it between two locked steps, the second of which evicts
 * and stores. Callers hold shared pointers, so an evicted document lives on while it is in use.
 */
#include "search/search_cache.hpp"

#include <algorithm>

#include "fs/revision.hpp"

namespace velmar::search {

SharedDocument SearchCache::prepared_document(std::string_view text) {
  // SHA-256 of the text, in lower-case hex.
  auto key = revision_for_bytes(text);
  auto hit = state_.with([&](State& s) -> SharedDocument {
    ++s.tick;
    const auto it = s.entries.find(key);
    if (it == s.entries.end()) return nullptr;
    it->second.last_use = s.tick;
    return it->second.document;
  });
  if (hit && *hit) return *hit;

  // Prepared without the lock: other workers keep using the cache meanwhile.
  auto document = std::make_shared<const SearchDocument>(SearchDocument::prepare(text));
  const auto weight = document->weight();
  if (weight > kMaxDocumentWeight) return document;
  state_.with([&](State& s) {
    // Another worker may have stored the same text meanwhile; its weight comes off first so that
    // it is not counted twice.
    if (const auto it = s.entries.find(key); it != s.entries.end()) {
      s.weight -= it->second.document->weight();
      s.entries.erase(it);
    }
    // Leaves at most 511 entries, so the new one makes 512 at most.
    while (!s.entries.empty() && (s.entries.size() > kMaxDocuments - 1 || s.weight + weight > kMaxWeight)) {
      const auto oldest = std::min_element(s.entries.begin(), s.entries.end(),
                                           [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
      s.weight -= oldest->second.document->weight();
      s.entries.erase(oldest);
    }
    ++s.tick;
    s.weight += weight;
    s.entries.emplace(std::move(key), Entry{document, s.tick});
    return true;
  });
  return document;
}

// Leaves the tick alone, so asking does not put off an entry's eviction.
bool SearchCache::contains(std::string_view text) {
  const auto key = revision_for_bytes(text);
  return state_.with([&](State& s) { return s.entries.count(key) > 0; }).value_or(false);
}

SearchCache& search_cache() {
  static SearchCache cache;
  return cache;
}

}  // namespace velmar::search
