#pragma once
// The strict reader of JSON that must be read exactly (the layout's markers
// and journals, the company service's records): one JSON value and nothing
// after it, no byte-order mark, no repeated key, and numbers kept as written
// (1.0 stays a float), so a record reader can refuse every shape its writer
// never produces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar {

// The parsed value, or the reader's description of the fault.
Result<Json, std::string> parse_strict_json(std::string_view bytes);

// Typed reads of one member; nullopt when the value has another JSON type
// or does not fit the width.
std::optional<std::uint64_t> json_unsigned(const Json& value, std::uint64_t max);

}  // namespace velmar
