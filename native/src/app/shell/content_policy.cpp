#include "app/shell/content_policy.hpp"

#include "config/app_config.hpp"

namespace velmar::app {

std::string content_policy(std::span<const std::string_view> script_hashes) {
  std::string policy;
  for (const auto& d : config::kContentPolicy) {
    if (!policy.empty()) policy += "; ";
    policy += std::string(d.name) + " " + std::string(d.sources);
    if (d.name == "script-src")
      for (const auto& hash : script_hashes) policy += " " + std::string(hash);
#ifdef VELMAR_TEST_HOOKS
    // The benchmark's bare scheme.
    if (d.name == "connect-src") policy += " velmar-bench:";
#endif
  }
  return policy;
}

}  // namespace velmar::app
