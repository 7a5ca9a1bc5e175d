#pragma once
// The fake agent programs on PATH, a conversation ready for its next turn,
// and a run's services pointed at the test build's own executable (whose
// --mcp-stdio mode is the agents' tool server).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "agents/generate.hpp"
#include "conversations/conversation_world.hpp"
#include "test_paths.hpp"

namespace velmar::agents::testing {

namespace fs = std::filesystem;

inline std::vector<nlohmann::json> json_lines(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

class FakeAgents : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    char name[] = "/tmp/vag-XXXXXX";
    dir = ::mkdtemp(name);
    for (const char* sub : {"bin", "home", "run", "versions"}) fs::create_directories(dir / sub);
    ::chmod((dir / "run").c_str(), 0700);
    const fs::path script = fs::path(test::source_dir()) / "tests/agents/fake_agent/fake-agent.mjs";
    for (const char* program : {"codex", "claude", "gemini", "grok"}) {
      const fs::path wrapper = dir / "bin" / program;
      // The version answer comes straight from the scenario's text: a
      // loaded machine may need longer than the 2 s probe to start node.
      std::ofstream(wrapper) << "#!/bin/sh\n[ \"$1\" = --version ] && exec cat " << (dir / "versions" / program)
                             << "\nexec /usr/bin/node " << script << " " << program << " \"$@\"\n";
      ::chmod(wrapper.c_str(), 0755);
    }
    ::setenv("PATH", (dir.string() + "/bin:/usr/bin:/bin").c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("VELMAR_FAKE_SCENARIO", (dir / "scenario.json").c_str(), 1);
    ::setenv("VELMAR_FAKE_LOG", log_path().c_str(), 1);
    scenario({});

    const auto doc = make_owner("notes");
    const auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
    owner = {"owner-doc", "doc-1", test::kId, fs::canonical(doc), fs::canonical(conversation)};
    services.states = &ctx.states();
    services.own_executable = [] { return Result<fs::path, NativeError>(fs::path(test::binary_dir()) / "velmar"); };
    services.chat_image = [this](const std::string&, const std::string& id) -> Result<std::string, NativeError> {
      auto it = images.find(id);
      if (it == images.end()) return fail(NativeError::not_found(id));
      return it->second;
    };
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Versions, replies and misbehaviour of the fake programs.
  void scenario(nlohmann::json value) {
    if (!value.contains("versions"))
      value["versions"] = {{"codex", "codex-cli 0.155.0"}, {"claude", "2.1.248 (Claude Code)"}};
    std::ofstream(dir / "scenario.json") << value.dump();
    for (const char* program : {"codex", "claude", "gemini", "grok"})
      std::ofstream(dir / "versions" / program) << value["versions"].value(program, "0.0.0") << "\n";
  }
  fs::path log_path() const { return dir / "log.jsonl"; }
  std::vector<nlohmann::json> records() const { return json_lines(log_path()); }
  // The first agent's process id once it has started (within 30 s), else 0.
  pid_t first_agent_pid() const {
    for (int i = 0; i < 3000; ++i) {
      if (auto log = records(); !log.empty()) return log[0]["pid"];
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // The app-server's view: every line it received from us, in order.
  std::vector<std::string> rpc_methods() const {
    std::vector<std::string> out;
    for (const auto& m : json_lines(log_path().string() + ".rpc"))
      out.push_back(m.contains("method") ? m["method"].get<std::string>() : "reply");
    return out;
  }

  TurnRequest turn(Provider provider, std::vector<LiveEvent>& events) {
    TurnRequest r;
    r.provider = provider;
    r.prompt = R"({"message":"now?"})";
    r.socket_path = dir / "unused.sock";
    r.cancel = std::make_shared<std::atomic<bool>>(false);
    r.owner = owner;
    r.config_directory = dir / "config";
    fs::create_directories(r.config_directory);
    r.sink = [&events](const LiveEvent& e) { events.push_back(e); };
    return r;
  }

  fs::path dir;
  RunOwner owner;
  RunServices services;
  std::map<std::string, std::string> images;
};

}  // namespace velmar::agents::testing
