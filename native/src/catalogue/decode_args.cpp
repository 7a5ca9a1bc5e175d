#include "catalogue/decode_args.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <string.h>

#include "catalogue/json_value_text.hpp"
#include "catalogue/secret_strings.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::catalogue {

namespace {

using nlohmann::json;

std::string invalid_type(const json& v, std::string_view expected) { return invalid_type_text(v, expected); }

std::string invalid_value(const json& v, std::string_view expected) {
  return "invalid value: " + json_value_text(v) + ", expected " + std::string(expected);
}

const char* expected_text(ArgType type) {
  switch (type) {
    case ArgType::Text: case ArgType::Enum: return "a string";
    case ArgType::Bool: return "a boolean";
    case ArgType::U16: return "u16";
    case ArgType::U32: return "u32";
    case ArgType::U64: return "u64";
    case ArgType::Integer: return "i64";
    case ArgType::Uuid: return "a UUID string";
    case ArgType::TextList: return "a sequence of strings";
    case ArgType::List: return "a sequence";
    case ArgType::Record: return "a map";
    case ArgType::Any: return "any value";
  }
  return "any value";
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Canonical 8-4-4-4-12 hexadecimal form, either case.
bool canonical_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

// Non-negative integer check for the unsigned widths. A JSON integer built
// in C++ may be signed although non-negative.
std::optional<std::string> check_unsigned(const json& v, std::uint64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > max) return invalid_value(v, expected);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0 || static_cast<std::uint64_t>(i) > max) return invalid_value(v, expected);
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

// The accepted names as the refusal of another one lists them.
std::string expected_one_of(std::span<const std::string_view> values) {
  std::string out = values.size() > 2 ? "expected one of " : "expected ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += values.size() == 2 ? " or " : ", ";
    out += '`';
    out += values[i];
    out += '`';
  }
  return out;
}

// An enum name comes as its text, or as an object whose one member is the
// name mapped to null; the object form is replaced by the text, so that
// bodies read one form.
std::optional<std::string> check_enum(const ArgEntry& arg, json& v) {
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = v.begin().key();
  } else {
    return invalid_type(v, expected_text(ArgType::Enum));
  }
  if (std::find(arg.values.begin(), arg.values.end(), name) == arg.values.end())
    return "unknown variant `" + name + "`, " + expected_one_of(arg.values);
  v = std::move(name);
  return std::nullopt;
}

// The inner message for a present value of the wrong type or shape, or
// nothing when the value fits.
std::optional<std::string> check(const ArgEntry& arg, json& v) {
  const ArgType type = arg.type;
  const char* expected = expected_text(type);
  switch (type) {
    case ArgType::Text:
      if (!v.is_string()) return invalid_type(v, expected);
      return std::nullopt;
    case ArgType::Enum: return check_enum(arg, v);
    case ArgType::Bool:
      if (!v.is_boolean()) return invalid_type(v, expected);
      return std::nullopt;
    case ArgType::U16: return check_unsigned(v, std::numeric_limits<std::uint16_t>::max(), expected);
    case ArgType::U32: return check_unsigned(v, std::numeric_limits<std::uint32_t>::max(), expected);
    case ArgType::U64: return check_unsigned(v, std::numeric_limits<std::uint64_t>::max(), expected);
    case ArgType::Integer:
      if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return invalid_value(v, expected);
        return std::nullopt;
      }
      if (!v.is_number_integer()) return invalid_type(v, expected);
      return std::nullopt;
    case ArgType::Uuid:
      if (!v.is_string()) return invalid_type(v, expected);
      if (!canonical_uuid(v.get_ref<const std::string&>())) return invalid_value(v, expected);
      return std::nullopt;
    case ArgType::TextList:
      if (!v.is_array()) return invalid_type(v, expected);
      for (const auto& item : v)
        if (!item.is_string()) return invalid_type(item, "a string");
      return std::nullopt;
    case ArgType::List:
      if (!v.is_array()) return invalid_type(v, expected);
      return std::nullopt;
    case ArgType::Record:
      if (!v.is_object()) return invalid_type(v, expected);
      return std::nullopt;
    case ArgType::Any: return std::nullopt;
  }
  return std::nullopt;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
  std::string out;
  out.reserve(40 + key.size() + command.size() + inner.size());
  out += "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += inner;
  return out;
}

}  // namespace

namespace {

// Builds the document as nlohmann's own parser does, but only the members
// of the top-level object that `keep` names: the others are still parsed,
// so a malformed one fails the whole text, but never built. The library's
// callback parser does the same at several times the cost of a plain parse
// on a body of many small objects.
class DeclaredMembers {
 public:
  using Keep = std::function<bool(const std::string&)>;
  DeclaredMembers(json& result, Keep keep) : dom_(result, false), keep_(std::move(keep)) {}

  bool null() { return skipped() || dom_.null(); }
  bool boolean(bool v) { return skipped() || dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return skipped() || dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return skipped() || dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return skipped() || dom_.number_float(v, s); }
  bool string(json::string_t& v) { return skipped() || dom_.string(v); }
  bool binary(json::binary_t& v) { return skipped() || dom_.binary(v); }
  bool start_object(std::size_t n) { return opened() || dom_.start_object(n); }
  bool start_array(std::size_t n) { return opened() || dom_.start_array(n); }
  bool end_object() { return closed() || dom_.end_object(); }
  bool end_array() { return closed() || dom_.end_array(); }
  bool key(json::string_t& k) {
    if (skipping_ > 0) return true;
    if (depth_ == 1 && !keep_(k)) {
      skip_value_ = true;
      return true;
    }
    return dom_.key(k);
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }
  bool errored() const { return dom_.is_errored(); }

 private:
  // A scalar: dropped when it is the value of an undeclared member.
  bool skipped() {
    if (skipping_ > 0) return true;
    return std::exchange(skip_value_, false);
  }
  bool opened() {
    if (skipping_ > 0 || std::exchange(skip_value_, false)) {
      ++skipping_;
      return true;
    }
    ++depth_;
    return false;
  }
  bool closed() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    --depth_;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  Keep keep_;
  std::size_t depth_ = 0;     // containers open in what is built
  std::size_t skipping_ = 0;  // containers open in a value being dropped
  bool skip_value_ = false;   // the next value is an undeclared member's
};

// The JSON body as an object, building only the top-level keys `entry`
// declares (all of them without an entry): the others are still checked as
// JSON, so a malformed body stays a bytes payload, but never kept.
Payload parse_json(std::string_view body, const CommandEntry* entry) {
  if (body.empty()) return Payload{json::object(), false};
  json value;
  if (!entry) {
    value = parse_bounded(body);
  } else if (json_depth_exceeded_at(body) != kJsonDepthWithin) {
    value = json(json::value_t::discarded);
  } else {
    DeclaredMembers members(value, [entry](const std::string& key) {
      return std::any_of(entry->args.begin(), entry->args.end(), [&](const ArgEntry& a) { return a.key == key; });
    });
    if (!json::sax_parse(body.begin(), body.end(), &members) || members.errored())
      value = json(json::value_t::discarded);
  }
  if (value.is_discarded() || !value.is_object()) return Payload{json(), true};
  return Payload{std::move(value), false};
}

// A secret command's body: its string members are read here, and only what
// is left of the text reaches the parser.
Payload parse_object(char* text, std::size_t size, const CommandEntry* entry) {
  if (!entry || !entry->secret) return parse_json(std::string_view(text, size), entry);
  std::vector<TakenString> taken = take_top_level_strings({text, size});
  Payload parsed = parse_json(std::string_view(text, size), entry);
  if (!parsed.raw_bytes) put_back(parsed.value, taken);
  return parsed;
}

bool declares(const CommandEntry* entry, std::string_view key) {
  return !entry || std::any_of(entry->args.begin(), entry->args.end(), [&](const ArgEntry& a) { return a.key == key; });
}

// "key \n header JSON \n text": the header holds the key with an empty text,
// which the text then fills. Anything else is a bytes payload, as a
// malformed JSON body would be.
Payload parse_text_and_header(std::string body, const CommandEntry* entry) {
  const auto key_end = body.find('\n');
  const auto header_end = key_end == std::string::npos ? key_end : body.find('\n', key_end + 1);
  if (header_end == std::string::npos) return Payload{json(), true};
  const std::string key = body.substr(0, key_end);
  Payload header = parse_object(body.data() + key_end + 1, header_end - key_end - 1, entry);
  if (header.raw_bytes || !is_valid_utf8(std::string_view(body).substr(header_end + 1))) return Payload{json(), true};
  if (!declares(entry, key)) return header;
  auto slot = header.value.find(key);
  if (slot == header.value.end() || !slot->is_string() || !slot->get_ref<const std::string&>().empty())
    return Payload{json(), true};
  body.erase(0, header_end + 1);  // in place: the text may be hundreds of MiB
  *slot = std::move(body);
  return header;
}

Payload parse_body(Payload payload, const CommandEntry* entry) {
  if (!payload.body) return payload;
  if (payload.text_and_header) return parse_text_and_header(std::move(*payload.body), entry);
  Payload parsed = parse_object(payload.body->data(), payload.body->size(), entry);
  // A PIN or a key is read once, here: its request text is not kept.
  if (entry && entry->secret) ::explicit_bzero(payload.body->data(), payload.body->capacity());
  return parsed;
}

}  // namespace

Payload parse_payload(std::string_view body) { return parse_json(body, nullptr); }

Payload unparsed_payload(std::string body, bool text_and_header) {
  return Payload{json(), false, std::move(body), text_and_header};
}

Payload parsed_payload(Payload payload) { return parse_body(std::move(payload), nullptr); }

Result<CommandArgs, std::string> decode_args(const CommandEntry& entry, Payload payload, std::string calling_window) {
  payload = parse_body(std::move(payload), &entry);
  // The calling window is an injected argument: it comes from the request
  // and only the commands that declare it receive it.
  std::string window = entry.injects_calling_window ? std::move(calling_window) : std::string();

  if (payload.raw_bytes) {
    if (entry.args.empty()) return CommandArgs(json::object(), std::move(window));
    const std::string_view key = entry.args.front().key;
    return fail(invalid_args(key, entry.name,
                             "command " + std::string(entry.name) + " expected a value for key " + std::string(key) +
                                 " but the IPC call used a bytes payload"));
  }

  // Only declared keys are kept: the body never sees the others.
  json decoded = json::object();
  json& in = payload.value;
  for (const ArgEntry& arg : entry.args) {
    auto it = in.find(arg.key);
    // JSON null counts as absent for an optional argument, and as a value
    // (of the wrong type, unless any value is allowed) for a required one.
    if (it == in.end() || (arg.optional && it->is_null())) {
      if (arg.optional) continue;
      return fail(invalid_args(arg.key, entry.name,
                               "command " + std::string(entry.name) + " missing required key " + std::string(arg.key)));
    }
    if (auto inner = check(arg, *it)) return fail(invalid_args(arg.key, entry.name, *inner));
    decoded.emplace(std::string(arg.key), std::move(*it));
  }
  return CommandArgs(std::move(decoded), std::move(window));
}

}  // namespace velmar::catalogue
