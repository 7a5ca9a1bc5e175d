#pragma once
// The rule every company and member name passes, on the way out to the
// service and on the way back from it: the trust core's member-name rule.
#include <string_view>

namespace velmar::company {

bool valid_name(std::string_view text);

}  // namespace velmar::company
