#pragma once
// A signed-in world for the device jobs: a runtime, a pair of hand-moved
// clocks, a lease and its stored credential, a directory verified from a
// snapshot for the hand clock's now, a key store that counts what touched it,
// and fetches that can be held until the test lets them go.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "company/uuid_forms.hpp"
#include "company_device/device_custody.hpp"
#include "company_directory/lease_kit.hpp"
#include "company_directory/snapshot_text.hpp"
#include "support/runtime.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company_device::test {

namespace asio = boost::asio;
using namespace velmar::company_directory::test;

inline trust::Uuid uuid(const char* text) { return *company::parse_uuid_text(text); }

// Counts what reached the keyring; a list of records by scope.
class CountingKeys final : public trust::KeyStore {
 public:
  Result<std::optional<trust::DeviceKeyRecord>, trust::KeyError> read(const trust::KeyScope& scope) override {
    ++reads;
    std::lock_guard guard(lock_);
    auto found = records_.find(trust::device_key_account(scope));
    if (found == records_.end()) return std::optional<trust::DeviceKeyRecord>();
    trust::DeviceKeyRecord copy;
    copy.bytes() = found->second;
    return std::optional<trust::DeviceKeyRecord>(std::move(copy));
  }
  Result<bool, trust::KeyError> insert(const trust::KeyScope& scope, const trust::DeviceKeyRecord& record) override {
    ++inserts;
    std::lock_guard guard(lock_);
    return records_.emplace(trust::device_key_account(scope), record.bytes()).second;
  }
  std::atomic<int> reads{0};
  std::atomic<int> inserts{0};

 private:
  std::mutex lock_;
  std::map<std::string, std::array<std::uint8_t, trust::kDeviceKeyRecordBytes>> records_;
};

// Until `done()` holds, looking every millisecond for at most 5 s.
template <class Fn>
bool eventually(Fn done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DeviceWorld : public ::testing::Test {
 protected:
  DeviceWorld() {
    lease_spec.expires_at = clock->wall() + std::chrono::minutes(20);
    lease = lease_of(lease_spec);
  }
  // Every job's task, and the work it left running, has ended before the
  // runtime stops (a task keeps its results permit until then): a task
  // stopped while it waits would never be freed.
  ~DeviceWorld() override {
    release_fetches();
    for (const auto& [gate, permits] : drained)
      EXPECT_TRUE(eventually([&] { return gate->free() == permits; })) << "a job still runs after the test";
    runtime.shutdown();
  }

  JobPools pools() { return {runtime.tasks().get_executor(), &runtime.blocking_pool(), clock}; }

  Result<VerifiedCompanyDirectory, NativeError> verified(const Lease& under) const {
    const auto now = static_cast<std::uint64_t>(clock->now());
    const auto text = snapshot_json({kCompany, {{kOwner, "owner"}, {kUser, "admin"}}, now - 1'000, now + 60'000}).dump();
    auto snapshot = trust::directory::decode(text);
    return company_directory::verify_snapshot(*snapshot, uuid(kCompany), under, {clock});
  }

  // Answers at once, or once `release_fetches` is called when `hold` is set.
  DirectoryFetch fetch() {
    return [this](const trust::Uuid&, Lease under, LoadCredential) -> asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> {
      ++fetches;
      while (hold_fetches.load()) co_await pause(std::chrono::milliseconds(1));
      co_return verified(under);
    };
  }
  void release_fetches() { hold_fetches = false; }

  LoadCredential load() {
    return [binding = lease_spec.binding]() -> asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> {
      co_return credential_of(*binding);
    };
  }

  std::shared_ptr<CompanyDeviceCustody> custody(KeyOperation operation = device_key_operation()) {
    auto made = CompanyDeviceCustody::make({fetch(), trust::DeviceKeys(keys), pools(), std::move(operation)});
    drained.emplace_back(made->results_gate(), kKeyResults);
    return made;
  }

  // Runs `make()` on the task workers; a result within 10 s or a failure.
  template <class T>
  std::future<std::optional<T>> spawn(asio::awaitable<T> work) {
    auto wrapped = [](asio::awaitable<T> w) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(w); };
    return asio::co_spawn(asio::make_strand(runtime.tasks()), wrapped(std::move(work)), asio::use_future);
  }
  template <class T, class Make>
  std::optional<T> run(Make make) {
    auto done = spawn<T>(make());
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end within 10 s";
      return std::nullopt;
    }
    return done.get();
  }

  Result<SharedDevice, NativeError> prepared(std::shared_ptr<CompanyDeviceCustody> on, bool load = false) {
    auto job = on->start(lease, uuid(kCompany), load, this->load());
    if (!job) return fail(std::move(job).error());
    auto got = run<Result<SharedDevice, NativeError>>([&] { return DeviceKeyJob::wait(std::move(job).value()); });
    if (!got) return fail(NativeError{NativeError::Code::IoError});
    return std::move(*got);
  }

  Runtime runtime{2, 2};
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  LeaseSpec lease_spec;
  Lease lease;
  std::shared_ptr<CountingKeys> keys = std::make_shared<CountingKeys>();
  std::atomic<bool> hold_fetches{false};
  std::atomic<int> fetches{0};
  // Gates a task holds a permit of until it ends, with their sizes.
  std::vector<std::pair<std::shared_ptr<TryGate>, std::size_t>> drained;
};

}  // namespace velmar::company_device::test
