#pragma once
// A company host on the shared runtime, fetching from the fake cloud server
// through the real company client, with a device identity approved in a
// real trust ledger, clocks moved by hand, and credential loads a test can
// hold back.
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "cloud/watch_channel.hpp"
#include "company/account_error.hpp"
#include "company_host/company_job.hpp"
#include "company_host/host_check.hpp"
#include "company_host/host_kit.hpp"
#include "support/runtime.hpp"
#include "trust/chat_peer.hpp"
#include "trust/random_uuid.hpp"

namespace velmar::company_host::test {

using cloud_session::NativeSessionCredential;
using company_directory::test::binding_of;
using company_directory::test::credential_of;
using company_directory::test::kOtherCompany;
using company_directory::test::kUnavailable;

inline const std::vector<MemberText> kTeam = {{kOwner, "owner", "active", "Olu"},
                                              {kUser, "admin", "active", "Ada"},
                                              {kPeer, "member", "active", "Bo"}};

// The stored credential of `binding`'s session. A coroutine of its own, never
// a capturing lambda: a load may outlive the callable that started it.
inline boost::asio::awaitable<Result<NativeSessionCredential, NativeError>> give_credential(
    std::shared_ptr<const cloud_session::VerifiedBinding> binding) {
  co_return credential_of(*binding);
}

// The same, once `open` has been published.
inline boost::asio::awaitable<Result<NativeSessionCredential, NativeError>> give_when_open(
    std::shared_ptr<cloud::WatchChannel<bool>> open, std::shared_ptr<std::atomic<int>> started,
    std::shared_ptr<const cloud_session::VerifiedBinding> binding) {
  ++*started;
  for (;;) {
    const auto seen = open->read();
    if (seen.value || seen.closed) break;
    if (co_await open->changed(seen.version)) co_return fail(company::sign_in_again());
  }
  co_return credential_of(*binding);
}

// Credential loads that wait until released (and answer at once after).
class HeldLoads {
 public:
  company_directory::LoadCredential load(std::shared_ptr<const cloud_session::VerifiedBinding> binding) {
    return [open = open_, started = started_, binding] { return give_when_open(open, started, binding); };
  }
  void release() { open_->publish(true); }
  // Until `count` loads have begun; false after five seconds.
  bool started(int count) const {
    for (int i = 0; i < 5'000 && *started_ < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return *started_ >= count;
  }

 private:
  std::shared_ptr<cloud::WatchChannel<bool>> open_ = cloud::WatchChannel<bool>::make();
  std::shared_ptr<std::atomic<int>> started_ = std::make_shared<std::atomic<int>>(0);
};

class HostFixture : public velmar::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    identity = device_of(kUser);
    ledger = approving_ledger(*identity, clocks->wall_ms() - 1'000, clocks->wall_ms() + kDay);
    client = std::make_shared<const company_directory::CompanyDirectoryClient>(
        server().url("/api/"), cloud::auth_wire::NativeHttp(&http_), company_directory::DirectoryRules{clocks});
    host = CompanyHost::create(client, {runtime.tasks().get_executor(), &runtime.blocking_pool()},
                               host_clocks(clocks));
    ASSERT_TRUE(clocks->waits->wait_parked(1)) << "the expiry task never started waiting";
  }
  void TearDown() override {
    held.release();
    host.reset();
    runtime.shutdown();
  }

  // A lease of its own serial, larger than every earlier one.
  std::shared_ptr<const cloud::TokenLease> fresh_lease(LeaseOf spec = {}) {
    spec.serial = ++serial;
    return lease(*clocks, std::move(spec));
  }
  CompanyKeys keys(const char* company = kCompany) const {
    return CompanyKeys::verified_native(Environment::production, id(company), identity, ledger);
  }
  static company_directory::LoadCredential stored(std::shared_ptr<const cloud_session::VerifiedBinding> binding =
                                                      binding_of(kUser)) {
    return [binding] { return give_credential(binding); };
  }
  // A reply carrying the company's directory, ending `ahead_ms` from now.
  std::string directory_reply(const char* company = kCompany, std::uint64_t ahead_ms = 60'000,
                              std::vector<MemberText> members = kTeam) const {
    const auto now = clocks->wall_ms();
    const auto body = company_directory::test::snapshot_json({company, std::move(members), now - 1'000, now + ahead_ms});
    return velmar::test::http_reply(200, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                                    body.dump());
  }
  // The server's next reply.
  void serve_directory(const char* company = kCompany, std::uint64_t ahead_ms = 60'000) {
    server().script({directory_reply(company, ahead_ms)});
  }
  static Result<CompanyReceipt, NativeError> waited(Result<CompanyJob, NativeError> job) {
    if (!job.ok()) return fail(job.error());
    auto got = velmar::test::run_task<Result<CompanyReceipt, NativeError>>(
        [&] { return CompanyJob::wait(std::move(job).value()); }, std::chrono::seconds(20));
    if (!got) return fail(NativeError{NativeError::Code::IoError});
    return std::move(*got);
  }
  // Selects the company under the current attachment and waits for it.
  Result<CompanyReceipt, NativeError> select(const char* company = kCompany, std::uint64_t ahead_ms = 60'000,
                                             std::optional<CompanyKeys> with = std::nullopt) {
    serve_directory(company, ahead_ms);
    return waited(host->select(id(company), with ? *with : keys(company), stored()));
  }
  // The chat session slot of the current selection, if there is one.
  std::optional<Uuid> session() {
    auto captured = host->capture_current();
    if (!captured.ok()) return std::nullopt;
    return captured.value().session_id();
  }
  // A live peer of the chat session `slot`; null when the session refuses it.
  std::shared_ptr<trust::peer::Shared> peer_on(const Uuid& slot) {
    auto peer = std::make_shared<trust::peer::Shared>(runtime.tasks().get_executor());
    auto added = host->chat()->add_peer(slot, trust::random_uuid_v4(), trust::peer::PeerHandle(peer));
    return added.ok() ? peer : nullptr;
  }
  std::optional<std::string> projection_error() {
    auto p = host->projection();
    if (p.ok()) return std::nullopt;
    return p.error().message;
  }

  static constexpr std::uint64_t kDay = 86'400'000;
  Runtime runtime{2, 2};
  HttpClient http_ = http();
  std::shared_ptr<TestClocks> clocks = std::make_shared<TestClocks>();
  std::shared_ptr<const DeviceIdentity> identity;
  std::shared_ptr<trust::SharedTrustStore> ledger;
  std::shared_ptr<const company_directory::CompanyDirectoryClient> client;
  std::shared_ptr<CompanyHost> host;
  HeldLoads held;
  std::uint64_t serial = 100;
};

}  // namespace velmar::company_host::test
