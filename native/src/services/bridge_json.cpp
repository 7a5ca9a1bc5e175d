/*
 * Parses the bridge's JSON text and reads typed members from it, reporting failures as messages.
 * `parse_bridge_json` comes first and rejects repeated keys during parsing, because the finished
 * document holds just one value per key; the member readers then work on its objects.
 */
#include "services/bridge_json.hpp"
#include "support/json_bounded.hpp"

#include <set>
#include <vector>

namespace velmar::services {
namespace {

struct DuplicateKey {
  std::string key;
};

std::string type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a number";
  }
}

}  // namespace

Result<nlohmann::json, std::string> parse_bridge_json(std::string_view text) {
  // One set of keys per object still open, innermost last. In {"a":{"a":1},"a":2} the inner `a`
  // goes into its own set, and the second outer `a` throws.
  std::vector<std::set<std::string>> seen;
  nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) seen.emplace_back();
    if (event == nlohmann::json::parse_event_t::object_end) seen.pop_back();
    if (event == nlohmann::json::parse_event_t::key && !seen.back().insert(parsed.get<std::string>()).second)
      throw DuplicateKey{parsed.get<std::string>()};
    // Accepting every event keeps all values in the document; the callback only watches.
    return true;
  };
  try {
    return parse_bounded(text, watch, true);
  } catch (const DuplicateKey& duplicate) {
    return fail("duplicate field `" + duplicate.key + "`");
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string(e.what()));
  }
}

Result<std::optional<std::string>, std::string> text_member(const nlohmann::json& object, const char* key,
                                                            bool required) {
  auto it = object.find(key);
  // A null under a required key goes on to the type check and fails there as `invalid type: null`.
  // Success with `required` therefore holds a value, which callers may dereference.
  if (it == object.end() || (!required && it->is_null())) {
    if (required) return fail("missing field `" + std::string(key) + "`");
    return std::optional<std::string>();
  }
  if (!it->is_string()) return fail("invalid type: " + type_name(*it) + ", expected a string for `" + key + "`");
  return std::optional<std::string>(it->get<std::string>());
}

Result<bool, std::string> bool_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail("missing field `" + std::string(key) + "`");
  if (!it->is_boolean()) return fail("invalid type: " + type_name(*it) + ", expected a boolean for `" + key + "`");
  return it->get<bool>();
}

}  // namespace velmar::services
