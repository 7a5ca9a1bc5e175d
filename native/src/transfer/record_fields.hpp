#pragma once
// The decoding rules every transfer record shares, read in one pass from
// JSON text: members matched by their exact keys, a listed key given twice
// refused, keys a record does not list skipped (tolerant records) or refused
// (strict ones), the positional form as an array of the values in table
// order, and typed reads that refuse fractions, exponents, negatives and
// out-of-range integers. Failures carry the decoder's message and are
// reported in the order they are met.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "support/result.hpp"
#include "transfer/json_cursor.hpp"

namespace velmar::transfer {

struct RecordShape {
  const char* name;  // "TransferDocument"
  std::span<const char* const> keys;
  bool strict;
  std::uint32_t required;  // one bit per key, in table order
};

// How many values the positional form must hold: all of them (the
// manifest's records), or at least the required ones, the rest counting as
// absent (the page's argument records).
enum class Positional { Exact, MayEndEarly };

// Reads one record in its object or positional form; `field(i)` reads the
// value of key i from the cursor. Keys left out are absent: a required one
// fails, the others keep what the record holds already (none, or the default).
Result<Ok, std::string> read_record(JsonCursor& in, const RecordShape& shape, Positional positional,
                                    const std::function<Result<Ok, std::string>(std::size_t)>& field);

// Typed reads of the next value. The optional forms take null as absent.
Result<Ok, std::string> read_text(JsonCursor& in, std::string& out);
Result<Ok, std::string> read_optional_text(JsonCursor& in, std::optional<std::string>& out);
Result<std::uint64_t, std::string> read_unsigned(JsonCursor& in, std::uint64_t max);
Result<Ok, std::string> read_optional_unsigned(JsonCursor& in, std::uint64_t max, std::optional<std::uint64_t>& out);
// The index of the value among `variants`: its text, or an object whose only
// key names it with a null value.
Result<std::size_t, std::string> read_variant(JsonCursor& in, std::span<const char* const> variants);
// An array, `element` reading each element in turn.
Result<Ok, std::string> read_array(JsonCursor& in, const std::function<Result<Ok, std::string>()>& element);

}  // namespace velmar::transfer
