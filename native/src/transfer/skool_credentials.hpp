#pragma once
// Skool credentials never belong in a portable file: an imported state is
// written without any member that looks like one. A member looks like one
// when its name, lower-cased and stripped to letters and digits, is under a
// Skool member (or names Skool itself) and is a sign-in word: the same rule
// the page applies to every state it reads.
#include "support/json.hpp"

namespace velmar::transfer {

// `value` without its credential-shaped Skool members, at any depth.
void drop_skool_credentials(Json& value);

}  // namespace velmar::transfer
