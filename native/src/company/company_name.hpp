#pragma once
// The rule every company and member name passes, on the way out to the
// service and on the way back from it.
#include <string_view>

namespace velmar::company {

// Not blank once Unicode white space is trimmed from both ends; at most 80
// UTF-16 units untrimmed (a character past U+FFFF counts 2); no C0, DEL or C1
// control anywhere (TAB and line breaks included). Text that is not UTF-8 is
// no name. Bidirectional controls pass: the interface shows every name
// isolated, and the sheets that quote names refuse them on their own.
bool valid_name(std::string_view text);

}  // namespace velmar::company
