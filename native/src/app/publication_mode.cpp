#include "app/publication_mode.hpp"

#include <algorithm>

namespace velmar::app {

namespace {
constexpr const char* kSwitch = "--prepare-publication-connection";
}  // namespace

std::optional<int> run_connection_cli(const std::vector<std::string>& args, std::FILE* err) {
  if (std::find(args.begin(), args.end(), kSwitch) == args.end()) return std::nullopt;
  // The switch is the whole command line: anything beside it is a mistake,
  // not a file to open.
  if (args.size() != 1) {
    std::fputs("The publishing setup command accepts no other arguments.\n", err);
    return 2;
  }
  std::fputs("The publishing setup command is not available in this build.\n", err);
  return 1;
}

}  // namespace velmar::app
