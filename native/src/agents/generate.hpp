#pragma once
// One turn of an AI conversation with one of the user's agent programs:
// checks, run folder, chat images, the launch plan and its files, the
// prompt, the start, the supervision, and the native session kept for the
// next turn.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "agents/live.hpp"
#include "agents/provider.hpp"
#include "agents/run_registry.hpp"
#include "support/state_registry.hpp"

namespace velmar::agents {

// What a run needs of the rest of the application; tests swap each part.
struct RunServices {
  const StateRegistry* states = nullptr;  // grants, for reading the conversation
  // This application's executable, which the agent starts as its tool server.
  std::function<Result<std::filesystem::path, NativeError>()> own_executable;
  // The PNG bytes of one chat image of the owner document.
  std::function<Result<std::string, NativeError>(const std::string& owner_path, const std::string& image_id)> chat_image;
  // Limits of the supervision (the product's, unless a test shortens them).
  std::chrono::seconds one_shot_timeout{900};
  std::chrono::seconds stall{900};
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
};

// /proc/self/exe resolved; io_error named by `operation`.
Result<std::filesystem::path, NativeError> own_executable_path(const char* operation);

struct TurnRequest {
  Provider provider = Provider::OpenAi;
  std::optional<std::string> model;
  Effort effort = Effort::Auto;
  std::string prompt;
  std::filesystem::path socket_path;
  CancelFlag cancel;
  RunOwner owner;
  std::filesystem::path config_directory;
  LiveSink sink;
  std::optional<std::filesystem::path> workspace;
  // Told the agent's process as soon as it runs, so that the run's private
  // endpoint serves that process (and what it starts) alone.
  std::function<void(pid_t)> started = [](pid_t) {};
};

struct TurnResult {
  std::string text;
  std::string continuation;  // "native" or "history"
  bool streaming = false;
};

Result<TurnResult, NativeError> generate(const TurnRequest& request, const RunServices& services);

// One image from Codex in its image profile, as Base64 text.
Result<std::string, NativeError> generate_image(const std::string& brief, const CancelFlag& cancel,
                                                const std::vector<std::string>& references,
                                                const RunServices& services);

}  // namespace velmar::agents
