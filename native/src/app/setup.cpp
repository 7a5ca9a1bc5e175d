#include "app/setup.hpp"

#include <cstdio>

#include "app/automation_page.hpp"
#include "app/cloud_test_seam.hpp"
#include "app/socials_test_seam.hpp"
#include "app/config_dir.hpp"
#include "app/instance_lock.hpp"
#include "app/open_paths.hpp"
#include "app/outside_opening.hpp"
#include "app/single_instance.hpp"
#include "app/update/check.hpp"
#include "app/voice_and_alarms.hpp"
#include "cloud_account/cloud_state.hpp"
#include "company_account/company_account.hpp"
#include "company_host/host_clocks.hpp"
#include "document_crypto/document_key_custody.hpp"
#include "platform/canvas/desktop_canvas_renderer.hpp"
#include "platform/chat_device_keychain.hpp"
#include "platform/chat_trust_keychain.hpp"
#include "config/app_config.hpp"
#include "fs/file_access_scope.hpp"
#include "fs/grant_registry.hpp"
#include "locked/locked_core.hpp"
#include "locked/screen_lock.hpp"
#include "platform/desktop_secret_items.hpp"
#include "panels/bubble_bridge.hpp"
#include "panels/quick_search_bridge.hpp"
#include "panels/panel_settings.hpp"
#include "platform/desktop_file_manager.hpp"
#include "platform/gio_audio_handlers.hpp"
#include "platform/browser/gio_outside_apps.hpp"
#include "platform/gio_launcher.hpp"
#include "platform/gtk_file_dialogs.hpp"
#include "platform/main_loop.hpp"
#include "platform/panels/gdk_monitor_source.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/quick_search_entry.hpp"
#include "platform/polkit_owner_check.hpp"
#include "platform/screen_lock_signals.hpp"
#include "platform/secret_service_store.hpp"
#include "platform/service_entries.hpp"
#include "services/access/page_consent.hpp"
#include "services/app_icons/app_icon_commands.hpp"
#include "services/calendar/calendar_service.hpp"
#include "services/contacts/contacts_service.hpp"
#include "skool/media_upload.hpp"
#include "skool/skool_state.hpp"
#include "skool/connect.hpp"
#include "skool/site.hpp"
#include "platform/skool_login_window.hpp"
#include "socials/socials_state.hpp"
#include "narration/stored_voice_settings.hpp"
#include "support/shared_clients.hpp"

namespace velmar::app {

constinit CloudServiceSource cloud_service_for_tests = nullptr;
constinit const std::string* zernio_base_for_tests = nullptr;
constinit const std::string* skool_base_for_tests = nullptr;
constinit const socials::DocumentedHosts* zernio_hosts_for_tests = nullptr;

namespace {
EmitFn emit_to_all(App& app) {
  return [&app](std::string_view event, nlohmann::ordered_json payload) {
    app.emit(event, std::move(payload), catalogue::EventTarget::all());
  };
}

// A file handed to the application from outside is the user's choice, as a
// file dialog's answer is: it is granted as a single file before the page
// is told of it, so that the page may open it wherever it lives.
GrantFn grant_single_file(App& app) {
  return [&app](const std::filesystem::path& path) -> Result<Ok, NativeError> {
    auto grants = app.states().try_get<GrantRegistry>();
    if (!grants) return fail(NativeError::io_message("Grant opened file", display_path(path), "No grant registry"));
    VELMAR_TRY_VOID(grants->grant_trusted_selection(GrantRole::SingleFile, path));
    return Ok{};
  };
}

// Later launches hand their arguments over while this one holds the lock.
// Granting writes the grant file, so it runs on the listener's thread; only
// raising the window needs the main one.
void start_hand_over_listener(App& app) {
  auto socket = instance_socket_path();
  if (!socket) {
    std::fprintf(stderr, "Velmar: single-instance hand-over is off: %s\n", socket.error().c_str());
    return;
  }
  auto listener = InstanceListener::start(*socket, [&app](std::vector<std::string> args, std::string cwd) {
    post_main([&app] {
      if (auto* shell = app.shell()) shell->focus_main_window();
    });
    if (auto queue = app.states().try_get<OpenPathQueue>())
      forward_open_paths(*queue, grant_single_file(app), emit_to_all(app), args, cwd, true);
    forward_incoming_urls(app, args, cwd);
  });
  if (!listener) {
    std::fprintf(stderr, "Velmar: single-instance hand-over is off: %s\n", listener.error().c_str());
    return;
  }
  app.states().manage(std::shared_ptr<InstanceListener>(std::move(*listener)));
}
// Locked files keep their secrets in the desktop keyring, ask polkit for
// the owner check, and lock when the screen does.
void start_locked_files(App& app) {
  auto core = std::make_shared<locked::LockedFilesCore>(std::make_shared<SecretServiceStore>());
  core->install([&app](std::string_view event, const Json& payload) {
    app.emit(event, payload, catalogue::EventTarget::all());
  });
  app.states().manage(core);
  app.states().manage<locked::OwnerCheck>(std::make_shared<PolkitOwnerCheck>());
  app.states().manage(std::shared_ptr<ScreenLockSignals>(
      ScreenLockSignals::watch([core = std::weak_ptr(core)] {
        if (auto live = core.lock()) locked::request_lock(live);
      })));
}

// Calendars and contacts answer only after the user said yes in the window;
// the question goes to the page, the answer into the configuration folder.
void start_personal_services(App& app, const std::filesystem::path& config_dir) {
  auto consent = std::make_shared<services::PageConsent>(config_dir, [&app](Json payload) {
    app.emit("service-access-request", std::move(payload), catalogue::EventTarget::webview("main"));
  });
  app.states().manage(consent);
  bridge::install_service_consent(consent);
  app.states().manage(std::make_shared<services::CalendarService>(desktop_calendar_entries()));
  app.states().manage(std::make_shared<services::ContactsService>(desktop_contacts_entries()));
  app.states().manage(std::make_shared<services::AppIconService>(desktop_app_icon_entries()));
}
// The company account's one owner: device setup over the chat device keys
// and trust records in the desktop keyring, document setup over the
// document keys and ledgers there, their lock files in the private
// configuration directory. Without that directory the command stays
// unavailable.
void start_company_account(App& app, cloud::CloudState& cloud, company_account::CompanyResets& resets,
                           std::function<Result<company_account::Client, NativeError>()> client) {
  auto dir = ensure_app_config_dir();
  if (!dir) {
    std::fprintf(stderr, "Velmar: company accounts are unavailable: %s\n", dir.error().c_str());
    return;
  }
  const std::filesystem::path lock_dir = *dir;
  auto clock = company_directory::system_directory_clock();
  auto& blocking = app.runtime().blocking_pool();
  company_device::JobPools pools{app.runtime().tasks().get_executor(), &blocking, clock};
  auto devices = company_device::DeviceSetup::make(
      {company_device::standard_services(pools, company_host::system_host_clocks(), local_device_keys(lock_dir)),
       clock});
  auto document_items = std::make_shared<DesktopSecretItems>(SecretItemsUser::DocumentSharing);
  auto documents =
      company_device::DocumentSetup::make({document_crypto::DocumentKeys::local(document_items, lock_dir), &blocking, clock});
  auto account = app.states().manage(std::make_shared<company_account::CompanyAccount>(company_account::CompanyAccountParts{
      client ? std::move(client) : company_account::configured_client(), std::move(devices), std::move(documents), local_trust_keychain(lock_dir),
      document_crypto::DocumentTrustStorage::local_keychain(document_items, lock_dir)}));
  resets.join(cloud, account);
}

// The cloud account: its credential in the desktop keyring, its token
// manager's worker on the task runtime, its keyring and file work on the
// blocking pool.
// Social posting: its API key and the community session as keyring items,
// their calls through the process's clients for each service.
void start_socials(App& app) {
  auto plain_file = socials::plain_file_removal([]() -> Result<std::string, NativeError> {
    auto dir = app_config_dir();
    if (!dir) return fail(NativeError::invalid("No app config directory: " + dir.error()));
    return dir->string();
  });
  auto keys = std::make_shared<socials::ApiKeyStore>(std::make_shared<DesktopSecretItems>(SecretItemsUser::Socials),
                                                     std::move(plain_file));
  app.states().manage(std::make_shared<socials::SocialsState>(
      socials::SocialsState{std::move(keys), zernio_base_for_tests ? *zernio_base_for_tests : std::string(config::kZernioApiBase), socials::api_client,
                            zernio_hosts_for_tests ? *zernio_hosts_for_tests
                                                   : socials::DocumentedHosts{std::string(config::kZernioStorageSuffix),
                                                                              std::string(config::kZernioMediaHost)},
                            &socials::upload_client}));
  // The community session: one more keyring item beside the key, never cached anywhere but memory.
  auto sessions = std::make_shared<skool::SessionStore>(std::make_shared<DesktopSecretItems>(SecretItemsUser::Socials));
  app.states().manage(std::make_shared<skool::SkoolState>(
      skool::SkoolState{std::move(sessions), skool::SkoolApi{skool_base_for_tests ? *skool_base_for_tests : std::string(config::kSkoolApiBase), skool::api_client},
                        skool::YouTubeFeeds{std::string(skool::kYouTubeOrigin), skool::api_client,
                                            std::make_shared<skool::ChannelIdCache>()}}));
  app.states().manage(std::make_shared<skool::ConnectState>(GtkSkoolLoginWindow::create_for_user(),
                                                            std::string(skool::kSiteOrigin) + "/login"));
  app.states().manage(std::make_shared<skool::SkoolUploads>(
      skool::SkoolUploads{skool::production_storage_hosts(), &skool::upload_client}));
}

// The speech providers' keys in the keyring and the preferred provider in
// the configuration directory, behind the narration commands.
void start_narration(App& app) {
  narration::SettingsFolder folder{app_config_dir, ensure_app_config_dir};
  auto jobs = app.states().manage(std::make_shared<narration::JobRegistry>());
  app.states().manage<narration::VoiceSettings>(std::make_shared<narration::StoredVoiceSettings>(
      std::make_shared<DesktopSecretItems>(SecretItemsUser::Narration), std::move(folder), std::move(jobs)));
}

void start_cloud_account(App& app) {
  cloud::CloudStateParts parts;
  parts.config_dir = []() -> Result<std::filesystem::path, NativeError> {
    auto dir = ensure_app_config_dir();
    if (!dir) return fail(NativeError::invalid("No app config directory: " + dir.error()));
    return std::move(*dir);
  };
  parts.secrets = std::make_shared<DesktopSecretItems>(SecretItemsUser::Cloud);
  parts.tasks = app.runtime().tasks().get_executor();
  parts.blocking = app.runtime().blocking_pool().get_executor();
  auto resets = std::make_shared<company_account::CompanyResets>();
  parts.resets = resets;
  auto service = cloud_service_for_tests ? cloud_service_for_tests(parts) : std::nullopt;
  if (service) parts.issuer = service->issuer;
  auto cloud = app.states().manage(std::make_shared<cloud::CloudState>(std::move(parts)));
  if (service && service->attach) service->attach(cloud);
  start_company_account(app, *cloud, *resets, service ? service->company_client : nullptr);
}

// The floating bubble keeps the lists within reach while the window is not
// in use: while it is hidden or minimised, or, while another program is
// active, mostly covered by other windows. Its reports go to the window
// `main` only.
void start_panels(App& app, const std::filesystem::path& config_dir) {
  auto settings = app.states().manage(std::make_shared<panels::PanelSettings>(config_dir));
  settings->on_write_failed([](const NativeError& e) {
    std::fprintf(stderr, "Velmar: the panel settings were not saved: %s\n", e.text().c_str());
  });
  platform::BubbleHooks hooks{
      [&app] {
        auto* shell = app.shell();
        return !shell || shell->main_window_active() || shell->main_window_in_view();
      },
      [&app] {
        if (auto* shell = app.shell()) shell->focus_main_window();
      },
      [&app] {
        auto* shell = app.shell();
        return shell && shell->main_window_active();
      },
      [&app] {
        auto* shell = app.shell();
        return shell ? shell->main_window_display() : std::string();
      },
  };
  auto bubble = platform::GtkBubble::create(settings, platform::make_gdk_monitor_source(), std::move(hooks));
  if (auto* shell = app.shell())
    shell->observe_main_window_activity([weak = std::weak_ptr<platform::GtkBubble>(bubble)] {
      if (auto b = weak.lock()) b->app_activity_changed();
    });
  app.states().manage<panels::BubblePanel>(bubble);
  panels::install_bubble_bridge(*bubble, [&app](panels::BubbleEvent e) {
    app.emit(e.name, std::move(e.payload), catalogue::EventTarget::window("main"));
  });
  // Quick Search: choosing a row brings `main` forward; the panel's reports
  // go to `main` only, and its last status is kept for a reloaded page.
  platform::set_quick_search_hooks({[&app] {
                                      if (auto* shell = app.shell()) shell->focus_main_window();
                                    },
                                    nullptr});
  // Its global shortcuts serve what the page configures (none before).
  if (auto keys = platform::start_quick_search_shortcuts()) app.states().manage(std::move(keys));
  auto quick_search = app.states().manage<panels::QuickSearchPanel>(platform::make_main_loop_quick_search());
  auto status = app.states().manage(std::make_shared<panels::QuickSearchStatus>());
  panels::install_quick_search_bridge(*quick_search, status, [&app](panels::QuickSearchEvent e) {
    app.emit(e.name, std::move(e.payload), catalogue::EventTarget::window("main"));
  });
}
}  // namespace

void register_desktop_services(StateRegistry& states) {
  states.manage(make_gtk_file_dialogs(file_access_scope(states)));
  // Web addresses leave through the browser's choice, never back here.
  auto outside_apps = states.manage<browser::OutsideApps>(platform::make_gio_outside_apps());
  states.manage<Launcher>(make_outside_launcher(make_gio_launcher(), outside_apps));
  states.manage(make_gio_audio_handlers());
  states.manage(make_desktop_file_manager());
  states.manage(std::make_shared<media::CanvasRendering>(media::CanvasRendering{platform::make_desktop_canvas_renderer()}));
}

Result<Ok, std::string> setup(App& app, const LaunchArgs& launch) {
  // 1. The per-user instance lock, held until the process ends.
  VELMAR_TRY(auto config_dir, ensure_app_config_dir());
  VELMAR_TRY(auto lock, launch.relaunched ? wait_for_instance_lock(config_dir, std::chrono::seconds(30))
                                           : acquire_instance_lock(config_dir));
  app.states().manage(std::move(lock));
  auto update_state = update::update_state_for_tests ? update::update_state_for_tests() : nullptr;
  app.states().manage(update_state ? std::move(update_state) : std::make_shared<update::UpdateState>());
  start_hand_over_listener(app);
  register_voice_and_alarms(app);

  // Every path from the page passes the grant registry; without it no file
  // command could answer, so the application does not start.
  VELMAR_TRY(auto documents, documents_dir());
  auto grants = GrantRegistry::load(config_dir, documents);
  if (!grants) return fail(grants.error().text());
  app.states().manage(std::move(*grants));

  // Paths of this launch wait for the page, which takes them once loaded.
  if (auto queue = app.states().try_get<OpenPathQueue>())
    forward_open_paths(*queue, grant_single_file(app), emit_to_all(app), launch.args, launch.cwd, false);
  forward_incoming_urls(app, launch.args, launch.cwd);

  start_personal_services(app, config_dir);
  update::start_loop(app);
  start_automation(app, config_dir);
  start_locked_files(app);
  start_cloud_account(app);
  start_socials(app);
  start_narration(app);
  start_panels(app, config_dir);
  return Ok{};
}

}  // namespace velmar::app
