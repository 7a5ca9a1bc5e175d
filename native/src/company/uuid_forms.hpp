#pragma once
// UUIDs as the company service writes them: read from any common text form,
// always written back in the one canonical form.
#include <optional>
#include <string>
#include <string_view>

#include "trust/uuid_forms.hpp"

namespace velmar::company {

using trust::Uuid;

// Every form of trust::parse_uuid_text, the URN prefix in either case too.
std::optional<Uuid> parse_uuid_text(std::string_view text);

// Lower-case, hyphenated: 36 characters.
std::string uuid_text(const Uuid& id);

}  // namespace velmar::company
