#pragma once
// The one-shot mode that prints the setup record of a publication
// connection (`--prepare-publication-connection`).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace velmar::app {

// Given the process arguments after the program path: nothing unless one of
// them is `--prepare-publication-connection`; else prints the mode's answer
// to `err` and gives its exit status. Publication is not in this build, so
// the mode alone ends as a credential that cannot be obtained does.
std::optional<int> run_connection_cli(const std::vector<std::string>& args, std::FILE* err);

}  // namespace velmar::app
