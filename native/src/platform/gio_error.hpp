#pragma once
// GIO's answers turned into the texts the file commands show.
#include <glib.h>

#include <string>

namespace velmar {

// No application, or no support, for the target: the system declining it,
// as opposed to a failure that kept the handler from starting.
bool is_declined(const GError* error);

// `declined` when the system declined, else `failed` followed by GIO's own
// words. Frees the error.
std::string take_error_text(GError* error, const std::string& declined, const std::string& failed);

}  // namespace velmar
