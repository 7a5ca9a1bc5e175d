#pragma once
// UUIDs as the company service writes them: read from any common text form,
// always written back in the one canonical form.
#include <optional>
#include <string>
#include <string_view>

#include "trust/trust_types.hpp"

namespace velmar::company {

using trust::Uuid;

// Hyphenated, 32 plain digits, braced ("{...}" around the hyphenated form)
// or URN ("urn:uuid:" before it), digits in either case. Any version.
std::optional<Uuid> parse_uuid_text(std::string_view text);

// Lower-case, hyphenated: 36 characters.
std::string uuid_text(const Uuid& id);

}  // namespace velmar::company
