#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace velmar::app {

// Answers `--help` (or `-h`) on the command line: prints how to start Velmar
// to `out` and gives the exit status; nothing when neither was asked for.
std::optional<int> answer_help(const std::vector<std::string>& args, std::FILE* out);

}  // namespace velmar::app
