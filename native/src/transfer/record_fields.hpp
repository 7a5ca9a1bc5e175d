#pragma once
// The decoding rules every transfer record shares: members looked up by
// their exact keys in table order, a listed key given twice refused, keys a
// record does not list skipped (tolerant records) or refused (strict ones),
// the positional form as an array of the values in table order, and typed
// reads that refuse fractions, exponents, negatives and out-of-range
// integers. Failures carry the decoder's message.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

// A parsed object may hold a key a second time under this prefix (see
// parse_keeping_duplicates); decoding refuses it when the key is listed.
std::string duplicate_key_marker(std::string_view key);

// One JSON value and only white space around it; a key seen twice in an
// object is kept under duplicate_key_marker instead of being overwritten.
Result<Json, std::string> parse_keeping_duplicates(std::string_view bytes);

struct RecordShape {
  const char* name;  // "TransferDocument"
  std::span<const char* const> keys;
  bool strict;
};

// How many values the positional form must hold: all of them (the
// manifest's records), or at least the required ones, the rest counting as
// absent (the page's argument records).
enum class Positional { Exact, MayEndEarly };

// Each listed key's value in table order, null when absent (an absent key
// and an explicit null are told apart by `present`).
class RecordFields {
 public:
  static Result<RecordFields, std::string> of(const Json& value, const RecordShape& shape,
                                              Positional positional = Positional::Exact);

  const Json* get(std::size_t index) const { return values_[index]; }
  bool present(std::size_t index) const { return values_[index] != nullptr; }

  Result<std::string, std::string> text(std::size_t index) const;
  Result<std::optional<std::string>, std::string> optional_text(std::size_t index) const;
  Result<std::uint64_t, std::string> unsigned_int(std::size_t index, std::uint64_t max) const;
  Result<std::optional<std::uint64_t>, std::string> optional_unsigned(std::size_t index, std::uint64_t max) const;
  // The index of the value among `variants`.
  Result<std::size_t, std::string> variant(std::size_t index, std::span<const char* const> variants) const;
  const Json& array(std::size_t index) const { return *values_[index]; }
  Result<Ok, std::string> require_array(std::size_t index) const;

 private:
  RecordFields(const RecordShape& shape, std::vector<const Json*> values, std::optional<std::size_t> given)
      : shape_(shape), values_(std::move(values)), positional_count_(given) {}
  Result<const Json*, std::string> required(std::size_t index) const;

  RecordShape shape_;
  std::vector<const Json*> values_;
  std::optional<std::size_t> positional_count_;  // values given in the positional form
};

// Typed reads of a value on its own (array elements).
Result<std::string, std::string> json_text(const Json& value);
Result<std::size_t, std::string> json_variant(const Json& value, std::span<const char* const> variants);

}  // namespace velmar::transfer
