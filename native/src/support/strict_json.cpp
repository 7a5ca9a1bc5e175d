#include "support/strict_json.hpp"

#include <vector>

#include "support/json_bounded.hpp"

namespace velmar {

namespace {

// Builds the DOM itself so that a key seen twice is a fault instead of a
// silent overwrite.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string fault;

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
  bool string(string_t& v) override { return value(Json(v)); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (stack_.back()->contains(k)) return refuse("duplicate field `" + k + "`");
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return refuse(e.what());
  }

 private:
  bool refuse(std::string why) {
    if (fault.empty()) fault = std::move(why);
    return false;
  }
  Json* insert(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    return &(parent[key_] = std::move(v));
  }
  bool value(Json v) {
    insert(std::move(v));
    return true;
  }
  // These files sit in the user's folders, where anyone may write: a value
  // nested deeper than any of ours is refused before it is built, as every
  // outside JSON is, since copying or printing it would recurse per level.
  bool open(Json v) {
    if (stack_.size() >= kMaxJsonDepth)
      return refuse("JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    stack_.push_back(insert(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Json*> stack_;
  std::string key_;
};

}  // namespace

Result<Json, std::string> parse_strict_json(std::string_view bytes) {
  // nlohmann skips a UTF-8 byte-order mark; ours never write one.
  if (bytes.starts_with("\xEF\xBB\xBF")) return fail(std::string("a byte-order mark precedes the value"));
  StrictBuilder builder;
  bool ok = Json::sax_parse(bytes, &builder, nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return fail(builder.fault.empty() ? std::string("the value is not valid JSON") : builder.fault);
  return std::move(builder.root);
}

std::optional<std::uint64_t> json_unsigned(const Json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= max) return v;
  }
  return std::nullopt;
}

}  // namespace velmar
