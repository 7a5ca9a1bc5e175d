#include "app/automation_page.hpp"

#include <unistd.h>

#include "agents/image_generation.hpp"
#include "agents/run_worker.hpp"
#include "app/shell_port.hpp"
#include "automation/mcp_state.hpp"
#include "coding/run_commands.hpp"
#include "coding/coding_state.hpp"
#include "coding/selection.hpp"
#include "automation/private_files.hpp"
#include "media/canvas_images.hpp"
#include "media/image_jobs.hpp"
#include "platform/main_loop.hpp"
#include "services/access/page_consent.hpp"
#include "services/voice/voice_commands.hpp"

namespace velmar::app {

namespace {

// Events go through the app's channel, which delivers on the main thread;
// window changes are posted there too, so no caller waits on the window.
class AppPage final : public automation::PagePort {
 public:
  explicit AppPage(App& app) : app_(app) {}
  bool emit(std::string_view event, const Json& payload) override {
    if (!has_main_window()) return false;
    app_.emit(event, payload, catalogue::EventTarget::all());
    return true;
  }
  bool has_main_window() override { return app_.shell() != nullptr; }
  std::optional<bool> main_window_focused() override {
    auto* shell = app_.shell();
    return shell ? std::optional<bool>(shell->main_window_active()) : std::nullopt;
  }
  void set_main_window_above(bool above) override {
    post_main([&app = app_, above] {
      if (auto* shell = app.shell()) shell->keep_main_window_above(above);
    });
  }
  // The user is wanted until they come to the window, which is also brought
  // to the front.
  void request_attention() override {
    post_main([&app = app_] {
      if (auto* shell = app.shell()) {
        shell->request_main_window_attention();
        shell->focus_main_window();
      }
    });
  }

 private:
  App& app_;
};

}  // namespace

// The agent runs: their registry, and what a run needs of the application.
// Chat images come from the owner document's Canvas images; a coding turn
// works in a workspace below the configuration folder, which no project may
// overlap, nor the automation socket's folder.
void start_agents(App& app, const std::filesystem::path& config_dir) {
  app.states().manage(std::make_shared<agents::AiState>());
  app.states().manage(std::make_shared<coding::CodingState>(config_dir));
  auto rules = std::make_shared<coding::SelectionRules>();
  rules->private_roots.push_back(config_dir);
  // The automation bridge's private folder, which holds its socket.
  rules->private_roots.push_back(automation::shared_socket_directory());
  rules->source_root = VELMAR_SOURCE_ROOT;
  app.states().manage(std::move(rules));
  // The sandbox's first program is the small helper beside this executable,
  // else this executable itself (the same code, slower to load); unknown,
  // checks and previews cannot start.
  if (auto self = agents::own_executable_path("Locate Velmar preview relay")) {
    auto previews = std::make_shared<coding::PreviewSettings>();
    const auto helper = self->parent_path() / "velmar-sandbox-helper";
    previews->relay = ::access(helper.c_str(), X_OK) == 0 ? helper : std::move(*self);
    app.states().manage(std::move(previews));
  }
  auto settings = std::make_shared<agents::AgentSettings>();
  settings->services.states = &app.states();
  settings->services.own_executable = [] { return agents::own_executable_path("Locate Velmar MCP executable"); };
  settings->services.chat_image = [](const std::string& owner, const std::string& id) {
    return media::chat_image(owner, id);
  };
  settings->config_directory = config_dir;
  settings->terminal = agents::desktop_terminal_launcher();
  const agents::RunServices services = settings->services;
  app.states().manage(std::move(settings));
  // Canvas image jobs: Codex in its image profile, for an active run's turn.
  app.states().manage(std::make_shared<media::ImageState>());
  app.states().manage(agents::image_generation(app.states(), services));
}

void start_automation(App& app, const std::filesystem::path& config_dir) {
  start_agents(app, config_dir);
  automation::McpState::Options options;
  options.descriptor_path = config_dir / "mcp" / "desktop.json";
  options.socket_path = automation::shared_socket_path();
  options.own_executable = [] { return agents::own_executable_path("Locate Velmar MCP executable"); };
  // Readiness changing or automation switching off ends every AI run and
  // the dictation feeding the chat, so no session outlives its page.
  options.cancel_ai_work = [&app] { cancel_ai_work(app); };
  auto state = app.states().manage(std::make_shared<automation::McpState>(std::make_shared<AppPage>(app), options));
  state->start_from_environment();
}

void cancel_ai_work(App& app) {
  voice::cancel_all(app);
  agents::cancel_all(app.states());
}

void automation_page_gone(App& app) {
  // A page that is gone leaves no AI work behind, even with the bridge off.
  cancel_ai_work(app);
  if (auto state = app.states().try_get<automation::McpState>()) (void)state->ready(false);
  // Questions about calendars and contacts went to the page that is gone.
  if (auto consent = app.states().try_get<services::PageConsent>()) consent->withdraw_pending();
}

void stop_automation(App& app) {
  voice::cancel_all(app);
  agents::shutdown(app.states());
  if (auto state = app.states().try_get<automation::McpState>()) state->shutdown();
  // A question left open would hold a worker for its whole wait at exit.
  if (auto consent = app.states().try_get<services::PageConsent>()) consent->withdraw_pending();
}

}  // namespace velmar::app
