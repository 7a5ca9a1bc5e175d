/*
 * Looks for a help flag among the arguments and, at the first one, writes the fixed usage text to
 * the given stream and returns status 0.
 */
#include "app/usage.hpp"

#include <string_view>

namespace velmar::app {

namespace {

constexpr std::string_view kUsage =
    "Usage: velmar [FILE...]\n"
    "       velmar --mcp-stdio --socket ABSOLUTE_PATH\n"
    "\n"
    "Opens the Velmar window with the Markdown files given, or hands them to the\n"
    "window that is already open.\n"
    "\n"
    "  --mcp-stdio --socket ABSOLUTE_PATH\n"
    "                 serve Velmar's tools to an MCP client on standard input and\n"
    "                 output, through the socket of the running app\n"
    "  -h, --help     print this text and exit\n";

}  // namespace

std::optional<int> answer_help(const std::vector<std::string>& args, std::FILE* out) {
  // The first element is skipped, and a flag counts at any later position, so "velmar notes.md -h"
  // prints the help too.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--help" && args[i] != "-h") continue;
    std::fwrite(kUsage.data(), 1, kUsage.size(), out);
    return 0;
  }
  return std::nullopt;
}

}  // namespace velmar::app
