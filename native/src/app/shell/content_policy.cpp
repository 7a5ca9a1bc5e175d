/*
 * Joins the configured directives into one policy string, appending the caller's hashes to
 * script-src and the test seam's extra source, when one is set, to connect-src.
 */
#include "app/shell/content_policy.hpp"

#include "app/shell/shell_test_seam.hpp"
#include "config/app_config.hpp"

namespace velmar::app {

std::string content_policy(std::span<const std::string_view> script_hashes) {
  std::string policy;
  for (const auto& d : config::kContentPolicy) {
    // Empty only before the first directive, so no separator leads the string.
    if (!policy.empty()) policy += "; ";
    policy += std::string(d.name) + " " + std::string(d.sources);
    if (d.name == "script-src")
      for (const auto& hash : script_hashes) policy += " " + std::string(hash);
    if (d.name == "connect-src" && shell_test_seam.extra_connect_src) {
      policy += " ";
      policy += shell_test_seam.extra_connect_src;
    }
  }
  return policy;
}

}  // namespace velmar::app
