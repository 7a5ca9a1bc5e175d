/*
 * Runs the term search: search_terms lowers and checks the terms, takes a search slot and walks
 * the roots with match_file_terms. For each file, that function records where each term occurs,
 * and one matching term is enough to report the file. Matching uses lowered documents, but the
 * snippet is cut from the original text, so choose_snippet goes back through source_line to find a
 * line that holds the term. Term order matters throughout, because hits are matched to terms by
 * index.
 */
#include "search/term_search.hpp"

#include <algorithm>
#include <array>

#include "fs/conversation_file.hpp"
#include "search/search_cache.hpp"
#include "search/search_guard.hpp"
#include "search/search_text.hpp"
#include "search/unicode_text.hpp"
#include "support/utf8.hpp"

namespace velmar::search {

namespace {

// The window and its lead before the match are counted in characters, not bytes.
constexpr std::size_t kWindow = 96;
constexpr std::size_t kLead = 28;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";


// Unlike split_lines, this leaves a CR at the end of a line; the callers trim each line
// afterwards.
std::vector<std::string_view> lines_at_lf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (auto lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A list line as the panel shows it: without the item dash, a simple
// `key:` prefix or surrounding quotes.
std::string_view list_value(std::string_view line) {
  // `- text: "Buy milk"` loses the dash, then "text:", then the quotes, and leaves `Buy milk`. In
  // "Due at 10:30" the part before the colon has spaces, so it is not taken for a key and stays.
  line = trim_white_space(line);
  if (line.starts_with("- ")) line = trim_white_space_start(line.substr(2));
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), is_key_char))
    line = trim_white_space(line.substr(colon + 1));
  const auto first = line.find_first_not_of("'\"");
  // A line with nothing but quotes, or nothing at all, has no start position to cut from.
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of("'\"") - first + 1);
}

// Finds the first original line of the part that holds the term once lowered. It can come back
// empty although the part matched: "text" occurs in "- text: milk", but list_value leaves only
// "milk", and a term that spans two lines is in neither.
std::optional<std::string> source_line(std::string_view text, std::string_view part, std::string_view term) {
  const auto [front_matter, body] = split_front_matter(text);
  if (part == "content") {
    for (auto line : lines_at_lf(body)) {
      line = trim_white_space(line);
      if (contains(lower_unicode(line), term)) return std::string(line);
    }
    return std::nullopt;
  }
  const auto sections = extract_fm_sections(front_matter);
  const auto it = sections.find(part);
  if (it == sections.end()) return std::nullopt;
  // The lines below are views into this local string, so the one found is returned as a copy.
  const auto value = without_deleted_items(it->second);
  for (auto line : lines_at_lf(value)) {
    const auto v = list_value(line);
    if (contains(lower_unicode(v), term)) return std::string(v);
  }
  return std::nullopt;
}

// Takes the first term, in request order, that yields a line. Only the first part other than
// "name" is tried for each term, and since hits are recorded in a fixed order, the body comes
// before the lists. Needs one entry in hits for each term.
std::optional<TermSnippet> choose_snippet(std::string_view text, const std::vector<std::string>& terms,
                                          const std::vector<Json>& hits) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    std::string part;
    for (const auto& h : hits[i])
      if (h != "name") {
        part = h.get<std::string>();
        break;
      }
    if (part.empty()) continue;
    if (auto source = source_line(text, part, terms[i])) return TermSnippet{part, snippet_window(*source, terms[i])};
  }
  return std::nullopt;
}

// Cuts characters from (included) to to (excluded) and clamps both to the end of the text. In
// "aéb", 1 to 2 gives "é", because the second byte of "é" is not counted.
std::string_view substr_chars(std::string_view s, std::size_t from, std::size_t to) {
  std::size_t index = 0, begin = s.size(), end = s.size();
  for (std::size_t b = 0; b < s.size(); ++b) {
    if ((static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) continue;
    if (index == from) begin = b;
    if (index == to) {
      end = b;
      break;
    }
    ++index;
  }
  return s.substr(std::min(begin, end), end - std::min(begin, end));
}

}  // namespace

std::string snippet_window(std::string_view source, std::string_view term) {
  const auto lowered = lower_unicode(source);
  std::size_t p = 0;
  // An offset found in the lowered text is used on the source only when both have the same byte
  // length and it falls on the start of a character. Otherwise p stays 0 and the window shows the
  // start of the line.
  if (lowered.size() == source.size()) {
    const auto at = lowered.find(term);
    if (at != std::string::npos && (at == source.size() || (static_cast<unsigned char>(source[at]) & 0xC0) != 0x80))
      p = char_count(source.substr(0, at));
  }
  const auto n = char_count(source);
  // With p = 40 in a line of 200 characters, the window runs from 12 to 108 and has an ellipsis on
  // both sides. With p = 28 it starts at 0 and has none in front.
  const auto s = p > kLead ? p - kLead : 0;
  std::string out;
  if (p > kLead) out += kEllipsis;
  out += substr_chars(source, s, std::min(n, s + kWindow));
  if (s + kWindow < n) out += kEllipsis;
  return out;
}

FileMatch match_file_terms(const FoundFile& file, const std::vector<std::string>& terms) {
  const std::string& path = file.path;
  const std::string name = is_valid_utf8(file.name) ? file.name : std::string();
  const auto lowered_name = lower_unicode(name);
  // One array per term, kept even when empty, so that position i in the reply belongs to term i.
  std::vector<Json> hits(terms.size(), Json::array());
  for (std::size_t i = 0; i < terms.size(); ++i)
    if (contains(lowered_name, terms[i])) hits[i].push_back("name");

  VELMAR_TRY(auto text, read_search_text(file.dir->get(), file.name, path));
  // A conversation moved out of its folder is still private.
  if (text && has_conversation_marker_in_utf8(*text)) return std::optional<Json>();
  std::optional<TermSnippet> snippet;
  if (text) {
    const ContentPrefilter prefilter(*text);
    // One term that may occur is enough to prepare the document; the exact test for each term
    // follows below.
    const bool may_occur =
        std::any_of(terms.begin(), terms.end(), [&](const std::string& t) { return prefilter.may_contain(t); });
    if (may_occur) {
      // Plain ASCII files are cheap to prepare and would only crowd the cache.
      const auto doc = !text->starts_with("---") && is_ascii(*text)
                           ? std::make_shared<const SearchDocument>(SearchDocument::prepare(*text))
                           : prepared_document(*text);
      // These point into doc, whose shared pointer keeps the strings alive even if the cache
      // evicts the document meanwhile.
      const std::array<std::pair<const char*, const std::string*>, 4> parts{
          {{"content", &doc->content}, {"notes", &doc->notes}, {"tasks", &doc->tasks}, {"resources", &doc->resources}}};
      // Going through the parts on the outside gives each term its hits in this order, after any
      // "name".
      for (const auto& [part, body] : parts)
        for (std::size_t i = 0; i < terms.size(); ++i)
          if (contains(*body, terms[i])) hits[i].push_back(part);
      snippet = choose_snippet(*text, terms, hits);
    }
  }
  if (std::all_of(hits.begin(), hits.end(), [](const Json& h) { return h.empty(); })) return std::optional<Json>();
  Json result = Json::object();
  result["path"] = lossy_utf8(path);
  result["name"] = name;
  result["hits"] = Json::array();
  for (auto& h : hits) result["hits"].push_back(std::move(h));
  // Left out when only names matched or when no single line held a matching term.
  if (snippet) result["snippet"] = Json{{"kind", snippet->kind}, {"text", snippet->text}};
  return std::optional<Json>(std::move(result));
}

Result<Json, NativeError> search_terms(const std::string& request_id, const std::vector<GrantedPath>& roots,
                                       const std::vector<std::string>& terms, const SearchBudgets& budgets) {
  VELMAR_TRY_VOID(check_roots_count(roots.size()));
  std::vector<std::string> lowered;
  lowered.reserve(terms.size());
  for (const auto& term : terms) {
    auto t = lower_unicode(trim_white_space(term));
    // The length is checked after trimming and lowering, so it applies to the term that is
    // actually searched for. Repeated terms are kept, each with its own hits.
    if (t.empty() || char_count(t) > 128)
      return fail(NativeError::invalid("Search terms must contain between 1 and 128 characters"));
    lowered.push_back(std::move(t));
  }
  if (lowered.empty() || lowered.size() > 8) return fail(NativeError::invalid("Search requires between 1 and 8 terms"));
  VELMAR_TRY(auto guard, SearchGuard::begin(request_id));
  // The matcher refers to lowered, so the list must stay unchanged until the walk returns.
  VELMAR_TRY(auto outcome,
             walk_markdown(roots, *guard.flag(),
                           [&lowered](const FoundFile& f) { return match_file_terms(f, lowered); }, budgets));
  return search_response(request_id, std::move(outcome));
}

Result<Json, NativeError> search_terms(const std::string& request_id, const std::vector<std::string>& roots,
                                       const std::vector<std::string>& terms, const SearchBudgets& budgets) {
  return search_terms(request_id, roots_by_path(roots), terms, budgets);
}

}  // namespace velmar::search
