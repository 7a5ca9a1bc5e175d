#pragma once
// A cloud state over the fake cloud service: the credential store in a
// temporary configuration folder with the keyring in memory, a client that
// trusts the fixture's CA, and the session installer as its lease issuer.
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "cloud/cloud_fixture.hpp"
#include "cloud/send_clock.hpp"
#include "cloud_account/cloud_state.hpp"
#include "cloud_session/config_source.hpp"
#include "session_installer.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

class AccountFixture : public CloudFixture {
 protected:
  std::filesystem::path config() const { return dir_.path() / "config"; }
  std::string state_text() const { return read_file(config() / "cloud-session-state.json"); }
  std::string base() const { return server().url(""); }
  // The account protocol over the fake service, as no product build has.
  cloud::AccountProtocol account_protocol() const { return {server().url("/"), &http_}; }

  // The fixture's own parts: its folder, keyring, executors and client.
  cloud::CloudStateParts state_parts(std::shared_ptr<cloud::token::LeaseIssuer> issuer) {
    cloud::CloudStateParts parts;
    parts.config_dir = cloud_session::test::config_source(config());
    parts.secrets = secrets_;
    parts.tasks = worker_.get_executor();
    parts.blocking = blocking_.get_executor();
    parts.client = &client_;
    parts.api_base = base();
    parts.issuer = std::move(issuer);
    return parts;
  }

  std::unique_ptr<cloud::CloudState> make_state(std::shared_ptr<cloud::token::LeaseIssuer> issuer,
                                                std::optional<cloud::AccountProtocol> protocol = std::nullopt) {
    cloud::CloudStateParts parts = state_parts(std::move(issuer));
    parts.account_protocol = std::move(protocol);
    return std::make_unique<cloud::CloudState>(std::move(parts));
  }

  TempDir dir_;
  std::shared_ptr<cloud_session::test::MemorySecrets> secrets_ = std::make_shared<cloud_session::test::MemorySecrets>();
  std::shared_ptr<SessionInstaller> installer_ = std::make_shared<SessionInstaller>(config(), *secrets_);
  boost::asio::io_context worker_;
  boost::asio::thread_pool blocking_{2};
  HttpClient http_ = http(Millis(20'000));
  cloud::CloudClient client_{&http_, std::make_shared<RecordingSendClock>(7)};
  std::unique_ptr<cloud::CloudState> cloud_ = make_state(installer_);
};

}  // namespace velmar::test
