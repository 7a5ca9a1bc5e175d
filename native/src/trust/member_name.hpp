#pragma once
// The rule every member and company name passes, in the directory snapshot
// and in the company service's records.
#include <string_view>

namespace velmar::trust {

// Not made only of Unicode white space; at most 80 UTF-16 units (a
// character past U+FFFF counts 2); no C0, DEL or C1 control anywhere (TAB
// and line breaks included). Text that is not UTF-8 is no name. The name
// is kept as given, spaces at either end included. Bidirectional controls
// pass: the interface shows every name isolated, and the sheets that quote
// names refuse them on their own.
bool valid_member_name(std::string_view text);

}  // namespace velmar::trust
