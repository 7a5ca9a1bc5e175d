// The cloud proxy's round trip to the loopback fake cloud service beside
// `curl` fetching the same address from the same server in one run (so its
// TLS sessions are resumed from the second request on, as ours are), per
// request; the bound send path (the stored credential proved before the
// attempt) beside the same; and cloud_status through its command, with the
// keyring items in memory as the suites keep them, signed in and signed out.
// Ratios are printed, never asserted.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "catalogue/handler_table.hpp"
#include "cloud/fake_cloud.hpp"
#include "cloud/test_pki.hpp"
#include "cloud_account/account_commands.hpp"
#include "cloud_account/cloud_state.hpp"
#include "cloud_account/proxy.hpp"
#include "cloud_account/session_installer.hpp"
#include "cloud_session/config_source.hpp"
#include "support/states_only_context.hpp"
#include "support/temp_dir.hpp"
#include "support/tls.hpp"

namespace asio = boost::asio;
using namespace velmar;

namespace {

constexpr int kTrips = 101;
constexpr int kStatusRuns = 2001;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "cloud bench: %s\n", why.c_str());
  std::exit(1);
}

// Runs one task to its end on `io`, which stays the caller's.
template <class T>
T run_on(asio::io_context& io, std::function<asio::awaitable<T>()> make) {
  std::optional<T> out;
  io.restart();
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { out.emplace(co_await make()); }, asio::detached);
  io.run();
  if (!out) give_up("a task did not end");
  return std::move(*out);
}

// `curl` fetching `url` `count` times in one process, every reply read; the
// per-transfer totals it measures itself (its start-up is not counted).
std::vector<double> curl_times(const std::string& ca, const std::string& url, int count, bool reuse) {
  std::string command = "curl -s --fail --cacert '" + ca + "' -H 'Accept: application/json' -A 'Velmar/0.3.1'";
  if (!reuse) command += " --no-sessionid";
  for (int i = 0; i < count; ++i) command += " -o /dev/null -w '%{time_total}\\n' '" + url + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) give_up("curl did not start");
  std::vector<double> ms;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) ms.push_back(std::atof(line) * 1000.0);
  if (::pclose(pipe) != 0 || ms.size() != static_cast<std::size_t>(count)) give_up("curl did not fetch every reply");
  return ms;
}

std::string ok_text(const catalogue::Answer& a) { return a ? "ok " + a->dump() : "error " + a.error().dump(); }

}  // namespace

int main() {
  test::TestPki pki;
  if (!pki.ready()) give_up("openssl could not make the certificates");
  auto trusting = tls::client_config_trusting(pki.ca_pem());
  if (!trusting) give_up(trusting.error());
  const auto tls = std::move(trusting).value();
  test::FakeCloud server(pki.server());
  test::TempDir dir;
  const std::string ca = (dir.path() / "ca.pem").string();
  std::ofstream(ca) << pki.ca_pem();

  // The product's timeouts, the product's send clock: no retry waits, as
  // every scripted reply is a 200.
  auto built = HttpClientBuilder(*tls)
                   .user_agent("Velmar/0.3.1")
                   .connect_timeout(Millis(10'000))
                   .overall_timeout(Millis(30'000))
                   .build();
  if (!built) give_up(built.error().message);
  const HttpClient http = std::move(built).value();
  const cloud::CloudClient client(&http, cloud::system_send_clock());

  auto secrets = std::make_shared<cloud_session::test::MemorySecrets>();
  const auto config = dir.path() / "config";
  auto installer = std::make_shared<test::SessionInstaller>(config, *secrets);
  asio::io_context io;
  asio::thread_pool blocking(2);
  cloud::CloudStateParts parts;
  parts.config_dir = cloud_session::test::config_source(config);
  parts.secrets = secrets;
  parts.tasks = io.get_executor();
  parts.blocking = blocking.get_executor();
  parts.client = &client;
  parts.api_base = server.url("");
  parts.issuer = installer;
  auto cloud = std::make_shared<cloud::CloudState>(std::move(parts));

  test::StatesOnlyContext ctx;
  ctx.states().manage(cloud);
  catalogue::HandlerTable table;
  cloud::register_cloud_account_handlers(table);
  const auto& request_command = table.task_handler(catalogue::CommandId::cloud_request);
  const auto& status_command = table.task_handler(catalogue::CommandId::cloud_status);

  const auto command = [&](const catalogue::TaskHandler& handler, nlohmann::json args) {
    return run_on<catalogue::Answer>(io, [&]() -> asio::awaitable<catalogue::Answer> {
      co_return co_await handler(ctx, catalogue::CommandArgs(args, "main"));
    });
  };
  const nlohmann::json health = {{"route", "health"}, {"method", "GET"}, {"params", nlohmann::json::object()}};
  const auto health_trip = [&] {
    const auto answer = command(request_command, health);
    if (ok_text(answer) != "ok null") give_up("health answered " + ok_text(answer));
  };

  // The bound path: the proxy's own send for a chat route (the command
  // refuses those first), the credential loaded and proved per attempt.
  installer->install(cloud->tokens(), 3);
  auto prepared = cloud::prepare_renderer_request(server.url(""), "chat_bootstrap", "GET", {}, std::nullopt);
  if (!prepared) give_up("the bound route did not prepare");
  const auto bound = std::make_shared<const cloud::PreparedRequest>(std::move(prepared).value());
  const auto bound_trip = [&] {
    const auto got = run_on<std::string>(io, [&]() -> asio::awaitable<std::string> {
      auto r = co_await cloud::execute_request(*cloud, bound);
      co_return r ? "ok " + r->dump() : "error " + r.error().to_json().dump();
    });
    if (got != "ok null") give_up("the bound route answered " + got);
  };

  // Our connections the fake resumed, of those timed.
  int resumed = 0;
  const auto trips = [&](const std::function<void()>& trip) {
    server.script(std::vector<std::string>(kTrips + 1, test::http_reply(200)));
    trip();  // the first connection of a run is the peer's too
    const auto before = server.seen().size();
    std::vector<double> ms;
    for (int i = 0; i < kTrips; ++i) ms.push_back(bench::time_ms(trip));
    const auto seen = server.seen();
    resumed += static_cast<int>(std::count_if(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(),
                                              [](const test::SeenRequest& r) { return r.resumed; }));
    return bench::median(std::move(ms));
  };
  const auto curl_median = [&](const std::string& path, bool reuse) {
    server.script(std::vector<std::string>(kTrips + 1, test::http_reply(200)));
    auto ms = curl_times(ca, server.url(path), kTrips + 1, reuse);
    ms.erase(ms.begin());  // its first transfer has no session to resume
    return bench::median(std::move(ms));
  };

  const double ours_health = trips(health_trip);
  const double curl_health = curl_median("/v1/health", true);
  const double ours_bound = trips(bound_trip);
  const double curl_bound = curl_median("/v1/chat/bootstrap", true);
  const double curl_fresh = curl_median("/v1/health", false);

  const auto status_median = [&] {
    const nlohmann::json none = nlohmann::json::object();
    std::string first = ok_text(command(status_command, none));
    std::vector<double> ms;
    for (int i = 0; i < kStatusRuns; ++i)
      ms.push_back(bench::time_ms([&] {
        if (ok_text(command(status_command, none)) != first) give_up("cloud_status changed its answer");
      }));
    std::printf("  cloud_status answers %s\n", first.c_str());
    return std::pair{bench::median(ms), *std::max_element(ms.begin(), ms.end())};
  };
  const auto [status_in, status_in_worst] = status_median();
  secrets->items.clear();
  cloud->credential_cache().unload();
  const auto [status_out, status_out_worst] = status_median();

  std::printf("median of %d round trips, one connection each, TLS 1.3, P-256 certificates\n", kTrips);
  std::printf("our connections resumed by the server: %d of %d\n", resumed, 2 * kTrips);
  const auto row = [](const char* what, double ours, const char* peer, double theirs) {
    std::printf("%-46s %8.3f ms   %-30s %8.3f ms   ratio %.2f\n", what, ours, peer, theirs, ours / theirs);
  };
  row("cloud_request health (command)", ours_health, "curl, session resumed", curl_health);
  row("bound send (credential proved, proxy path)", ours_bound, "curl, session resumed", curl_bound);
  row("cloud_request health (command)", ours_health, "curl --no-sessionid", curl_fresh);
  std::printf("cloud_status, keyring items in memory, median of %d (goal 1 ms):\n", kStatusRuns);
  std::printf("  signed in   %.4f ms (worst %.3f ms)\n", status_in, status_in_worst);
  std::printf("  signed out  %.4f ms (worst %.3f ms)\n", status_out, status_out_worst);
  return 0;
}
