#pragma once
// The rules of one exchange with the company routes, apart from the client
// so each has its own table of cases: how a route meets the base address,
// which header values may be sent, and which replies may be kept at all.
#include <optional>
#include <string>
#include <string_view>

#include "support/http_client.hpp"

namespace velmar::company_directory {

// `route` (a relative path without dot segments) resolved against the
// absolute https `base` by reference resolution: it replaces everything of
// the base's path after its last "/" and drops its query and fragment.
// Nothing for a base that is not an absolute https address.
std::optional<std::string> resolve_route(std::string_view base, std::string_view route);

// A header value made from text: TAB and every byte but the other C0
// controls and DEL.
bool sendable_header_value(std::string_view value);

// The reply forbids caches: its first Cache-Control value is visible ASCII
// (or TAB) and one of its comma-separated items is "no-store", ignoring
// case and the white space around it.
bool forbids_storing(const HttpHeaders& headers);

}  // namespace velmar::company_directory
