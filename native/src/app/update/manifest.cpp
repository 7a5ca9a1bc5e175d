/*
 * Turns feed bytes into a Manifest in two passes: a parser callback refuses repeated keys while
 * the text is being read, then the finished document is checked member by member. The helpers
 * return their message as an error instead of throwing, and the first failure ends the reading, so
 * a half-filled Manifest is never handed out.
 */
#include "app/update/manifest.hpp"
#include "support/json_bounded.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace velmar::update {
namespace {

using nlohmann::json;

// Carries the repeated key out of the parser callback, whose return value can only keep or drop a
// value and not stop the parse. parse_manifest catches it and turns it into an error.
struct DuplicateKey {
  std::string key;
};

// Booleans, strings and numbers show their value, so a `version` given as 7 ends up as "invalid
// type: number 7, expected a string for `version`". Arrays and objects give only their kind, which
// keeps their contents out of the message.
std::string type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean " + v.dump();
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "number " + v.dump();
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return "invalid type: " + type_name(v) + ", expected " + std::string(expected);
}

// Reads a string member; absent is fine unless required.
Result<std::optional<std::string>, std::string> string_member(const json& object, const char* key, bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) return fail("missing field `" + std::string(key) + "`");
    return std::optional<std::string>();
  }
  // A present null fails here as well, so `"notes": null` is refused although a missing `notes` is
  // fine.
  if (!it->is_string()) return fail(invalid_type(*it, "a string") + " for `" + key + "`");
  return std::optional<std::string>(it->get<std::string>());
}

Result<Platform, std::string> platform_of(const std::string& name, const json& v) {
  if (!v.is_object()) return fail(invalid_type(v, "struct Platform") + " for platform `" + name + "`");
  Platform p;
  VELMAR_TRY(auto url, string_member(v, "url", true));
  VELMAR_TRY(auto signature, string_member(v, "signature", true));
  // A required member comes back either as text or as an error, so the optional is filled here.
  p.url = std::move(*url);
  p.signature = std::move(*signature);
  return p;
}

}  // namespace

Result<Manifest, std::string> parse_manifest(std::string_view bytes) {
  // One set of seen keys per open object, so a key given twice at any depth
  // is refused instead of silently replacing the first.
  std::vector<std::set<std::string>> seen;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    if (event == json::parse_event_t::object_end) seen.pop_back();
    // object_start arrives before an object's first key, so back() is the set of the innermost
    // open object. `{"a":{"a":1}}` passes with one set for each level; `{"a":1,"a":2}` fails at
    // the second insert.
    if (event == json::parse_event_t::key && !seen.back().insert(parsed.get<std::string>()).second)
      throw DuplicateKey{parsed.get<std::string>()};
    return true;
  };
  json doc;
  try {
    doc = parse_bounded<json>(bytes, watch, true);
  } catch (const DuplicateKey& d) {
    return fail("duplicate field `" + d.key + "`");
  } catch (const json::exception& e) {
    return fail(std::string(e.what()));
  }
  if (!doc.is_object()) return fail(invalid_type(doc, "struct Manifest"));

  Manifest m;
  VELMAR_TRY(auto version, string_member(doc, "version", true));
  VELMAR_TRY(auto notes, string_member(doc, "notes", false));
  m.version = std::move(*version);
  m.notes = notes.value_or("");
  if (auto it = doc.find("pub_date"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return fail(invalid_type(*it, "a string") + " for `pub_date`");
    m.pub_date = it->get<std::string>();
  }
  // A missing `platforms` leaves the map empty and is no error here; install looks up its own
  // platform later.
  if (auto it = doc.find("platforms"); it != doc.end()) {
    if (!it->is_object()) return fail(invalid_type(*it, "a map") + " for `platforms`");
    for (const auto& [name, value] : it->items()) {
      VELMAR_TRY(auto platform, platform_of(name, value));
      m.platforms.emplace(name, std::move(platform));
    }
  }
  return m;
}

}  // namespace velmar::update
