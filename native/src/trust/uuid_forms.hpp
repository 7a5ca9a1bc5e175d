#pragma once
// UUIDs read from the common text forms the services write: hyphenated, 32
// plain digits, braced ("{...}" around the hyphenated form) or URN
// ("urn:uuid:" before it), digits in either case. Any version.
#include <optional>
#include <string_view>

#include "trust/trust_types.hpp"

namespace velmar::trust {

// Whether the "urn:uuid:" prefix itself may be written in capitals: the
// directory snapshot takes it only in lower case.
enum class UrnPrefix : bool { lower_case, either_case };

std::optional<Uuid> parse_uuid_text(std::string_view text, UrnPrefix prefix);

}  // namespace velmar::trust
