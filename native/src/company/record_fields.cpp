/*
 * Matches the keys of an incoming object to a record's shape and hands out its values by position,
 * with a type check on each read. `from_object` demands every key exactly once and nothing else,
 * so the readers `text`, `uuid`, `role` and `unsigned64` need no test for absence. Failures are
 * returned as message texts, and outside keys are escaped before they are quoted.
 */
#include "company/record_fields.hpp"

#include <algorithm>
#include <cstdio>

#include "support/utf8.hpp"

namespace velmar::company {

std::string_view kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::null: return "null";
    case ValueKind::boolean: return "boolean";
    case ValueKind::unsigned_integer: return "unsigned integer";
    case ValueKind::negative_integer: return "negative integer";
    case ValueKind::floating_point: return "floating point";
    case ValueKind::string: return "string";
    case ValueKind::array: return "array";
    case ValueKind::object: return "object";
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets a
  // compiler warn when a new kind is not handled.
  return "null";
}

namespace {

// Characters that would hide or reorder what the message shows: controls,
// bidirectional and invisible formatting characters, and the quoting marks.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F) || c == '`' || c == '\\';
}

// A key from outside as a message may quote it: escaped where it could
// mislead, cut after 64 characters, invalid UTF-8 shown as U+FFFD.
std::string shown_key(std::string_view raw) {
  constexpr std::size_t kMaxShown = 64;
  // Repaired before the loop, so that decoding below always works on valid UTF-8.
  const std::string key = is_valid_utf8(raw) ? std::string(raw) : lossy_utf8(raw);
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < key.size();) {
    if (shown == kMaxShown) {
      out += "\u2026";
      break;
    }
    const std::size_t start = i;
    // Moves `i` past the character, so `start` to `i` are its bytes.
    const char32_t c = next_scalar(key, i);
    if (shown_escaped(c)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(key, start, i - start);
    }
    ++shown;
  }
  return out;
}

std::string backticked(std::string_view key) { return "`" + std::string(key) + "`"; }

// Gives, for example, `id`, `name`, each in backticks; an empty list gives an empty string.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + backticked(names[i]);
  return out;
}

constexpr std::string_view kRoleTexts[] = {"owner", "admin", "member"};

}  // namespace

// Values are stored in shape order, whatever order they arrive in: for keys id, name, role, an
// object sent as role, id, name fills slots 2, 0 and 1. Unknown and repeated keys are reported as
// they are met, missing ones only after all entries were seen.
Result<RecordFields, std::string> RecordFields::from_object(const RecordShape& shape,
                                                           std::vector<std::pair<std::string, FieldValue>> entries) {
  std::vector<FieldValue> values(shape.keys.size());
  std::vector<bool> seen(shape.keys.size(), false);
  for (auto& [key, value] : entries) {
    const auto at = std::find(shape.keys.begin(), shape.keys.end(), key);
    if (at == shape.keys.end())
      return fail("unknown field " + backticked(shown_key(key)) + ", expected one of " + one_of(shape.keys));
    const auto index = static_cast<std::size_t>(at - shape.keys.begin());
    // Parsed text that kept a repeated key reaches here twice.
    if (seen[index]) return fail("duplicate field " + backticked(key));
    // Kept apart from the values, so a key sent with null counts as present and is refused later
    // by the typed reader, not reported as missing.
    seen[index] = true;
    values[index] = std::move(value);
  }
  // Names the first missing key in shape order.
  for (std::size_t i = 0; i < shape.keys.size(); ++i)
    if (!seen[i]) return fail("missing field " + backticked(shape.keys[i]));
  return RecordFields(shape, std::move(values));
}

std::string RecordFields::wrong_length(const RecordShape& shape, std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected struct " + std::string(shape.name) + " with " +
         std::to_string(shape.keys.size()) + " elements";
}

std::string RecordFields::not_a_record(const RecordShape& shape, ValueKind found) {
  return "invalid type: " + std::string(kind_name(found)) + ", expected struct " + std::string(shape.name);
}

// Names the kind found but never the value, for example: invalid type: null, expected a string in
// field `name` of struct CompanySummary. `index` must be a position in the shape's key list, as
// for all the readers.
std::string RecordFields::refusal(std::string_view fault, std::size_t index, std::string_view expected) const {
  return std::string(fault) + ": " + std::string(kind_name(values_[index].kind)) + ", expected " +
         std::string(expected) + " in field " + backticked(shape_.keys[index]) + " of struct " + std::string(shape_.name);
}

Result<std::string, std::string> RecordFields::text(std::size_t index) const {
  if (values_[index].kind != ValueKind::string) return fail(refusal("invalid type", index, "a string"));
  return values_[index].text;
}

// Two different refusals: another kind of value is an invalid type, a string that does not parse
// is an invalid value. The UUID version is not looked at here.
Result<Uuid, std::string> RecordFields::uuid(std::size_t index) const {
  if (values_[index].kind != ValueKind::string) return fail(refusal("invalid type", index, "a UUID"));
  auto id = parse_uuid_text(values_[index].text);
  if (!id) return fail(refusal("invalid value", index, "a UUID"));
  return *id;
}

Result<trust::MemberRole, std::string> RecordFields::role(std::size_t index) const {
  // Built up front because both refusals quote it; it comes from kRoleTexts, while
  // `role_from_text` decides what is accepted, so the two must list the same roles.
  const std::string expected = "one of " + one_of(kRoleTexts);
  if (values_[index].kind != ValueKind::string) return fail(refusal("invalid type", index, expected));
  auto role = trust::role_from_text(values_[index].text);
  if (!role) return fail(refusal("invalid value", index, expected));
  return *role;
}

// The kind is tested before `number` is read; negative integers and floating point values are
// refused, never converted.
Result<std::uint64_t, std::string> RecordFields::unsigned64(std::size_t index) const {
  if (values_[index].kind != ValueKind::unsigned_integer)
    return fail(refusal("invalid type", index, "an unsigned 64-bit integer"));
  return values_[index].number;
}

}  // namespace velmar::company
