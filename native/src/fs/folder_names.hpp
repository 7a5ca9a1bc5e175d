#pragma once
// The names in a folder already open, read through a duplicate of its
// descriptor so the caller's descriptor stays open for the steps after.
#include <string>
#include <vector>

#include "support/result.hpp"

namespace velmar {

// `.` and `..` left out, from the folder's start whatever an earlier
// listing of the same descriptor left; errno on failure.
Result<std::vector<std::string>, int> folder_names_at(int dir);

}  // namespace velmar
