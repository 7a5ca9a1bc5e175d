/*
 * Decodes JSON from a cursor in a single forward pass, returning each failure as message text.
 * read_record walks an object or array and calls back with a key's index; the callback must then
 * consume exactly that one value, usually through the typed reads below. Those peek at the next
 * character before consuming anything, so a wrong type is reported from where the value starts.
 * The cursor is the shared state and is not rewound, so after a failure the record may be partly
 * filled.
 */
#include "transfer/record_fields.hpp"

#include <vector>

namespace velmar::transfer {

namespace {

// Two names give "`a` or `b`", three give "one of `a`, `b`, `c`", and a single name stands alone.
std::string one_of(std::span<const char* const> names) {
  std::string out;
  if (names.size() >= 3) out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += names.size() == 2 ? " or " : ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

// The message for a value of the wrong JSON type (or the syntax error met
// while reading it).
std::string type_error(JsonCursor& in, std::string_view expected) {
  auto found = in.unexpected();
  if (!found) return found.error();
  return "invalid type: " + *found + ", expected " + std::string(expected);
}

std::string described(const RecordShape& shape) {
  return "struct " + std::string(shape.name) + " with " + std::to_string(shape.keys.size()) + " elements";
}

std::string length_error(std::size_t given, const RecordShape& shape) {
  return "invalid length " + std::to_string(given) + ", expected " + described(shape);
}

const std::string kNotVariant = "invalid type: a map, expected variant identifier";

// Bit i stands for key i, so 0b101 requires keys 0 and 2. The mask has 32 bits, so index must stay
// below 32.
bool is_required(const RecordShape& shape, std::size_t index) { return (shape.required >> index) & 1u; }

}  // namespace

Result<Ok, std::string> read_record(JsonCursor& in, const RecordShape& shape, Positional positional,
                                    const std::function<Result<Ok, std::string>(std::size_t)>& field) {
  const char first = in.peek();
  if (first == '[') {
    VELMAR_TRY_VOID(in.open('['));
    std::size_t given = 0;
    for (;;) {
      VELMAR_TRY(bool another, in.more(']', given == 0));
      if (!another) break;
      // Tested before the read, so field never gets an index past the table. With three keys, a
      // fourth value reports length 4 however many follow.
      if (given == shape.keys.size()) return fail(length_error(given + 1, shape));
      VELMAR_TRY_VOID(field(given++));
    }
    if (positional == Positional::Exact && given < shape.keys.size()) return fail(length_error(given, shape));
    // With four keys and required 0b0011, two values pass and one value fails.
    for (std::size_t i = given; i < shape.keys.size(); ++i)
      if (is_required(shape, i)) return fail(length_error(given, shape));
    return Ok{};
  }
  if (first != '{') return fail(type_error(in, described(shape)));
  VELMAR_TRY_VOID(in.open('{'));
  std::vector<bool> seen(shape.keys.size(), false);
  for (bool start = true;; start = false) {
    VELMAR_TRY(bool another, in.more('}', start));
    if (!another) break;
    VELMAR_TRY(std::string key, in.key());
    std::size_t index = 0;
    while (index < shape.keys.size() && key != shape.keys[index]) ++index;
    if (index == shape.keys.size()) {
      if (shape.strict) return fail("unknown field `" + key + "`, expected " + one_of(shape.keys));
      // The unlisted value must still be consumed to reach the next member. Repeats of unlisted
      // keys go unnoticed, as seen covers listed keys only.
      VELMAR_TRY_VOID(in.skip());
      continue;
    }
    if (seen[index]) return fail("duplicate field `" + key + "`");
    seen[index] = true;
    VELMAR_TRY_VOID(field(index));
  }
  // Runs only after the closing brace, so a bad value met earlier is reported before a missing
  // key.
  for (std::size_t i = 0; i < shape.keys.size(); ++i)
    if (!seen[i] && is_required(shape, i)) return fail("missing field `" + std::string(shape.keys[i]) + "`");
  return Ok{};
}

Result<Ok, std::string> read_text(JsonCursor& in, std::string& out) {
  if (in.peek() != '"') return fail(type_error(in, "a string"));
  VELMAR_TRY(out, in.string());
  return Ok{};
}

Result<Ok, std::string> read_optional_text(JsonCursor& in, std::optional<std::string>& out) {
  if (in.peek() == 'n') {
    out.reset();
    return in.null();
  }
  // Read into a local first, so a failed read leaves out unchanged.
  std::string text;
  VELMAR_TRY_VOID(read_text(in, text));
  out = std::move(text);
  return Ok{};
}

Result<std::uint64_t, std::string> read_unsigned(JsonCursor& in, std::uint64_t max) {
  const char* width = max == 0xFFFFFFFFull ? "u32" : "u64";
  const char c = in.peek();
  // A minus sign passes here so that a negative integer is reported as an invalid value, not as a
  // wrong type.
  if (c != '-' && (c < '0' || c > '9')) return fail(type_error(in, width));
  VELMAR_TRY(JsonCursor::Number n, in.number());
  if (!n.integral) return fail("invalid type: floating point `" + std::string(n.token) + "`, expected " + width);
  const auto out_of_range = [&] {
    return fail("invalid value: integer `" + std::string(n.token) + "`, expected " + width);
  };
  if (n.negative) return out_of_range();
  std::uint64_t v = 0;
  for (char digit : n.token) {
    const std::uint64_t d = static_cast<std::uint64_t>(digit - '0');
    // Tests v * 10 + d <= max without overflowing; max must be at least 9, or max - d could wrap.
    // For max 4294967295 and v 429496729, digit 5 passes and digit 6 is refused.
    if (v > (max - d) / 10) return out_of_range();
    v = v * 10 + d;
  }
  return v;
}

Result<Ok, std::string> read_optional_unsigned(JsonCursor& in, std::uint64_t max, std::optional<std::uint64_t>& out) {
  if (in.peek() == 'n') {
    out.reset();
    return in.null();
  }
  VELMAR_TRY(out, read_unsigned(in, max));
  return Ok{};
}

Result<std::size_t, std::string> read_variant(JsonCursor& in, std::span<const char* const> variants) {
  std::string name;
  if (in.peek() == '{') {
    // {"file": null} names the variant too; any other object does not.
    VELMAR_TRY_VOID(in.open('{'));
    VELMAR_TRY(bool member, in.more('}', true));
    if (!member) return fail(kNotVariant);
    VELMAR_TRY(name, in.key());
    // The name is looked up only after the object's form is accepted, so an unknown name with a
    // non-null value gets this message, not the unknown variant one.
    if (in.peek() != 'n') return fail(kNotVariant);
    VELMAR_TRY_VOID(in.null());
    VELMAR_TRY(bool more, in.more('}', false));
    if (more) return fail(kNotVariant);
  } else if (in.peek() == '"') {
    VELMAR_TRY(name, in.string());
  } else {
    return fail(type_error(in, "variant identifier"));
  }
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (name == variants[i]) return i;
  return fail("unknown variant `" + name + "`, expected " + one_of(variants));
}

// An empty array succeeds without calling element, which must otherwise consume exactly one value
// per call.
Result<Ok, std::string> read_array(JsonCursor& in, const std::function<Result<Ok, std::string>()>& element) {
  if (in.peek() != '[') return fail(type_error(in, "a sequence"));
  VELMAR_TRY_VOID(in.open('['));
  for (bool start = true;; start = false) {
    VELMAR_TRY(bool another, in.more(']', start));
    if (!another) return Ok{};
    VELMAR_TRY_VOID(element());
  }
}

}  // namespace velmar::transfer
