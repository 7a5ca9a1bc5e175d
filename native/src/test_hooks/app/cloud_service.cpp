/*
 * Connects the app's cloud features to a test server named by environment variables. When a base
 * address is set, a factory is registered that adds the test CA, builds one HTTP client and shares
 * it between a lease issuer and a company directory client. The issuer must be attached to the
 * cloud state before it can fetch anything. From then on it answers lease requests from the token
 * state's current lease or trades the stored refresh token for a new one, which it puts back there
 * for later requests.
 */
#include "test_hooks/app/cloud_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "app/cloud_test_seam.hpp"
#include "app/config_dir.hpp"
#include "cloud_account/blocking.hpp"
#include "cloud_session/credentials.hpp"
#include "cloud_session/session_credential.hpp"
#include "company_directory/directory_clock.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/json_bounded.hpp"
#include "support/tls.hpp"

namespace velmar::test_hooks {

namespace {

namespace asio = boost::asio;
using cloud::token::LeaseHandle;
using cloud::token::TokenManager;

constexpr std::uint64_t kTokenReplyLimit = 4'096;

// An unset variable and an empty one read the same.
std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A file that cannot be opened gives empty text, not an error.
std::string file_text(const std::string& path) {
  std::stringstream bytes;
  bytes << std::ifstream(path).rdbuf();
  return bytes.str();
}

// Exchanges the stored credential for a lease at the loopback service.
class LoopbackIssuer final : public cloud::token::LeaseIssuer,
                             public std::enable_shared_from_this<LoopbackIssuer> {
 public:
  LoopbackIssuer(std::string base, std::shared_ptr<const HttpClient> http, asio::any_io_executor tasks,
                 asio::any_io_executor blocking)
      : base_(std::move(base)), http_(std::move(http)), tasks_(std::move(tasks)), blocking_(std::move(blocking)) {}

  // Held weakly, so the issuer alone does not keep the cloud state alive. A lease request that
  // finds no state here, and no usable cached lease, ends as Unavailable.
  void attach(const std::shared_ptr<cloud::CloudState>& cloud) {
    std::lock_guard guard(lock_);
    cloud_ = cloud;
  }

  Result<cloud::auth_jobs::AccountJob<LeaseHandle>, NativeError> lease_job(
      TokenManager& tokens, std::optional<std::uint64_t> rejected) override {
    cloud::auth_jobs::Completion<LeaseHandle> completion;
    // Taken before the completion is finished or moved into the coroutine; every return below
    // hands back this one handle, whether the answer is ready or still to come.
    auto handle = tokens.jobs().waiter(completion.channel());
    auto cached = tokens.state([&](cloud::token::TokenState& s) -> LeaseHandle {
      // `rejected` is the serial of a lease the caller no longer accepts. If it names 3 and lease
      // 3 is still current, a new exchange starts; if lease 4 has replaced it meanwhile, 4 is
      // served.
      if (!s.lease || s.lease->is_expired() || (rejected && s.lease->serial() == *rejected)) return nullptr;
      return s.lease;
    });
    if (cached) {
      completion.finish(cached);
      return handle;
    }
    std::shared_ptr<cloud::CloudState> cloud;
    {
      // The lock covers only the copy to a strong reference, which then keeps the state in place
      // for the whole exchange.
      std::lock_guard guard(lock_);
      cloud = cloud_.lock();
    }
    if (!cloud) {
      completion.finish(fail(cloud::auth_jobs::Failure::Unavailable));
      return handle;
    }
    // The exchange holds the issuer and the cloud state until it ends.
    auto exchange = [self = shared_from_this(), cloud,
                     done = std::move(completion)]() mutable -> asio::awaitable<void> {
      auto lease = co_await self->exchange(*cloud);
      done.finish(std::move(lease));
    };
    asio::co_spawn(tasks_, std::move(exchange), asio::detached);
    return handle;
  }

 private:
  // Gathers the credential and its epoch first, with the reads run on the blocking executor, and
  // goes to the network only when both are there. Each step that fails ends the exchange with its
  // own kind of failure, and the token state is touched only at the very end.
  asio::awaitable<cloud::auth_jobs::JobResult<LeaseHandle>> exchange(cloud::CloudState& cloud) {
    using cloud::auth_jobs::Failure;
    auto& store = cloud.credentials();
    auto loaded = co_await cloud::on_blocking(blocking_, [&store] { return store.load_refresh_token(); });
    // Peels the layers in order: the blocking call, then the store's own result, and on the next
    // line the credential itself. A failed read is Storage, while a read that finds no credential
    // is Denied.
    if (!loaded || !*loaded) co_return fail(Failure::Storage);
    if (!**loaded) co_return fail(Failure::Denied);
    auto credential = cloud_session::NativeSessionCredential::decode((**loaded)->secret->view(),
                                                                   cloud_session::Environment::Production);
    if (!credential) co_return fail(Failure::Denied);
    auto epoch = co_await cloud::on_blocking(blocking_, [] { return session_epoch(); });
    // 0 is how `session_epoch` reports a missing folder or a state it cannot decode, so it never
    // goes into a lease.
    if (!epoch || *epoch == 0) co_return fail(Failure::Storage);

    HttpRequest request;
    request.method = "POST";
    auto url = cloud::auth_wire::resolve_route(base_, "v1/auth/token");
    if (!url) co_return fail(Failure::Unavailable);
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = Json{{"refreshToken", std::string(credential->refreshToken->view())},
                        {"installationId", credential->installationId}}
                       .dump();
    request.response_body_limit = kTokenReplyLimit;
    request.overall_timeout = std::chrono::seconds(10);
    auto reply = co_await http_->request(std::move(request));
    if (!reply) co_return fail(Failure::Offline);
    // Any other status counts as a refusal, a server error such as 500 included; Offline is kept
    // for requests that got no reply.
    if (reply->status != 200) co_return fail(Failure::Denied);
    const Json body = parse_bounded<Json>(reply->body);
    // The object test comes first because `value` throws on other JSON types. A missing member
    // reads as null and fails its type test, and a negative or fractional lifetime is refused
    // before it is read as unsigned below.
    if (!body.is_object() || !body.value("accessToken", Json()).is_string() ||
        !body.value("expiresIn", Json()).is_number_unsigned())
      co_return fail(Failure::Unavailable);

    // The identity comes from the credential that was sent, not from the reply, which supplies
    // just the token and its lifetime.
    auto binding = std::make_shared<cloud::VerifiedBinding>();
    binding->userId = credential->userId;
    binding->installationId = credential->installationId;
    binding->issuer = credential->issuer;
    binding->subject = credential->subject;
    binding->bindingSecret = credential->bindingSecret;
    auto tokens = cloud.shared_tokens();
    co_return tokens->state([&](cloud::token::TokenState& s) {
      cloud::TokenLease::Fields fields;
      fields.bearer_token = cloud::WipedText(body["accessToken"].get<std::string>());
      // The current time is cut to whole seconds, so the lease may end up to a second early but
      // not late: at 12:00:00.9 with 60 seconds to run it expires at 12:01:00.
      fields.expires_at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
                          std::chrono::seconds(body["expiresIn"].get<std::uint64_t>());
      fields.lifetime = s.lifetime;
      // `fetch_add` returns the old value, so the first lease gets 1. Each lease from this issuer
      // has a different serial, which the comparison with `rejected` relies on.
      fields.serial = serial_.fetch_add(1) + 1;
      fields.epoch = *epoch;
      fields.binding = binding;
      // Stored as the current lease, so the next request finds it without another exchange.
      s.lease = cloud::TokenLease::issue(std::move(fields));
      return s.lease;
    });
  }

  // The stored credential's epoch, from the session state beside it.
  static std::uint64_t session_epoch() {
    auto folder = app::app_config_dir();
    if (!folder) return 0;
    // A missing file reads as empty text and is left to the decoder to judge.
    auto state = cloud_session::decode_session_state(file_text((*folder / "cloud-session-state.json").string()));
    return state ? state->production.epoch : 0;
  }

  std::string base_;
  std::shared_ptr<const HttpClient> http_;
  asio::any_io_executor tasks_;
  asio::any_io_executor blocking_;
  std::mutex lock_;
  std::weak_ptr<cloud::CloudState> cloud_;
  std::atomic<std::uint64_t> serial_{0};
};

// Gives nullopt when the CA is not accepted or the HTTP client cannot be built; only the first
// case prints a reason.
std::optional<app::CloudServiceForTests> loopback_service(const cloud::CloudStateParts& parts) {
  const std::string base = environment_text("VELMAR_TEST_CLOUD_BASE");
  const std::string ca = file_text(environment_text("VELMAR_TEST_CLOUD_CA"));
  if (auto added = tls::add_test_anchor_pem(ca); !added) {
    std::fprintf(stderr, "Velmar: the test cloud service is off: %s\n", added.error().c_str());
    return std::nullopt;
  }
  auto built = tls::http_client_builder().build();
  if (!built) return std::nullopt;
  auto http = std::make_shared<const HttpClient>(std::move(built).value());
  auto issuer = std::make_shared<LoopbackIssuer>(base, http, parts.tasks, parts.blocking);
  app::CloudServiceForTests service;
  service.issuer = issuer;
  // The callback shares ownership of the issuer and passes on the cloud state once that exists.
  service.attach = [issuer](const std::shared_ptr<cloud::CloudState>& cloud) { issuer->attach(cloud); };
  auto client = std::make_shared<const company_directory::CompanyDirectoryClient>(
      base, cloud::auth_wire::NativeHttp(http.get()),
      company_directory::DirectoryRules{company_directory::system_directory_clock()});
  // The client keeps the HTTP client it sends through.
  service.company_client = [client, http]() -> Result<company_account::Client, NativeError> { return client; };
  return service;
}

}  // namespace

void install_cloud_service_from_environment() {
  // Only the function's address is stored here; the CA file is read and the clients are built when
  // the function is called.
  if (!environment_text("VELMAR_TEST_CLOUD_BASE").empty()) app::cloud_service_for_tests = &loopback_service;
}

}  // namespace velmar::test_hooks
