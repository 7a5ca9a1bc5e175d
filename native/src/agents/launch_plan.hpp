#pragma once
// Exactly what an agent launch starts: the program, its argument vector in
// order, the variables added to its environment and the configuration
// files written into its private run folder. Every plan gives the agent one
// tool server, this application in its --mcp-stdio mode on the run's
// private socket, and switches every other tool, hook and shell off.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agents/provider.hpp"

namespace velmar::agents {

struct CliPlan {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, contents
};

struct Capabilities {
  bool streaming = false;
  bool native_resume = false;
  Json to_json() const { return Json{{"streaming", streaming}, {"nativeResume", native_resume}}; }
};

// The paths every plan is built from.
struct PlanPaths {
  std::filesystem::path executable;  // this application's own executable
  std::filesystem::path socket;      // the run's automation socket
  std::filesystem::path run_folder;
};

Result<CliPlan, NativeError> plan(Provider provider, const std::optional<std::string>& model, const PlanPaths& paths);
Result<CliPlan, NativeError> live_plan(Provider provider, const std::optional<std::string>& model,
                                       const PlanPaths& paths, const std::optional<std::string>& session_id);
Result<CliPlan, NativeError> coding_plan(const std::optional<std::string>& model, const PlanPaths& paths,
                                         const std::filesystem::path& workspace);
Result<CliPlan, NativeError> image_plan(const PlanPaths& paths);
Result<Ok, NativeError> apply_anthropic_effort(CliPlan& plan, const std::optional<std::string>& model, Effort effort);

// Read from the agent's --version output.
Capabilities capabilities(Provider provider, std::string_view version_text);

// The path as text: UTF-8, absolute, no control characters.
Result<std::string, NativeError> path_text(const std::filesystem::path& path);

// The agent features every plan switches off, in order.
extern const char* const kCodexDisabledFeatures[26];

// The tool-server entry: {"args":["--mcp-stdio","--socket",S],"command":E}.
nlohmann::json tool_server_entry(const std::string& executable, const std::string& socket);

}  // namespace velmar::agents
