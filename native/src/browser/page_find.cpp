/*
 * Builds the scripts for find in page and reads back their counts. Query and action enter the
 * script as JSON string literals, so quotes in them can't end the literal early. An answer that
 * doesn't have the expected form becomes a default FindResult instead of an error.
 */
#include "browser/page_find.hpp"

#include <limits>

#include "browser/cut_text.hpp"
#include "support/json_bounded.hpp"

namespace velmar::browser {

// A const at namespace scope is local to its file unless declared extern, so the definition needs
// external linkage too.
extern const char* const kFindFunction;

namespace {

std::string literal(const std::string& text) {
  try {
    return nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    // The JSON library throws when it dumps invalid UTF-8; such text becomes an empty literal.
    return "\"\"";
  }
}

bool read_count(const nlohmann::json& object, const char* key, std::uint32_t& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const auto n = it->get<std::uint64_t>();
  // Negative and fractional numbers were refused above; this refuses counts over 4294967295, which
  // the cast would wrap.
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace

std::string find_script(const std::string& query, const std::string& action, bool pill_top) {
  // Cut before quoting, so the cut can't split an escape.
  return std::string("(\n") + kFindFunction + "\n)(" + literal(cut_chars(query, kMaxFindQueryChars)) + ", " +
         literal(action) + ", " + (pill_top ? "true" : "false") + ")";
}

std::string site_highlights_clear_script() {
  return "(() => { try { CSS.highlights.delete('velmar-find'); CSS.highlights.delete('velmar-find-current'); } "
         "catch (e) {} })()";
}

FindResult find_result(const std::string& text) {
  auto value = parse_bounded(text);
  // The answer may be JSON text inside a JSON string, which is unwrapped once.
  if (value.is_string()) value = parse_bounded(value.get<std::string>());
  if (!value.is_object()) return {};
  FindResult r;
  auto capped = value.find("capped");
  // One missing or mistyped field discards the whole result, so counts are never partly filled in.
  if (!read_count(value, "current", r.current) || !read_count(value, "total", r.total) || capped == value.end() ||
      !capped->is_boolean())
    return {};
  r.capped = capped->get<bool>();
  return r;
}

Json find_result_json(const FindResult& r) {
  Json out = Json::object();
  out["current"] = r.current;
  out["total"] = r.total;
  out["capped"] = r.capped;
  return out;
}

}  // namespace velmar::browser
