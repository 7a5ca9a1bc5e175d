#pragma once
// The names of archive entries as a reader sees them: decoded as UTF-8 when
// the entry says so, else as code page 437, and checked to stay inside the
// place they would be extracted to.
#include <optional>
#include <string>
#include <string_view>

#include "backup/zip_reader.hpp"

namespace velmar::transfer {

// None when a name flagged as UTF-8 is not.
std::optional<std::string> decoded_entry_name(const backup::ZipRecord& record);

// Relative, without NUL, without a drive or backslash, and never climbing
// above its start through "..".
bool is_enclosed_relative(std::string_view name);

}  // namespace velmar::transfer
