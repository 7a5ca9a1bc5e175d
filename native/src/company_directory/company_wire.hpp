#pragma once
// The company routes' own rule for a reply, apart from the client so it has
// its own table of cases: which replies may be kept at all. How a route
// meets the base address and which header values may be sent are the
// account protocol's (cloud/auth_wire.hpp).
#include <optional>
#include <string>
#include <string_view>

#include "support/http_client.hpp"

namespace velmar::company_directory {

// The reply forbids caches: its first Cache-Control value is visible ASCII
// (or TAB) and one of its comma-separated items is "no-store", ignoring
// case and the white space around it.
bool forbids_storing(const HttpHeaders& headers);

}  // namespace velmar::company_directory
