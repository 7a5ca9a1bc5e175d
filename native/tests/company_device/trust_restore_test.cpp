// The device verifier and trust restoration: selections that make older
// work stale, the restoration and storage gates, the ledger opener's
// failures reaching the waiter, the 5 s deadline, and company keys read
// while the selection is re-checked.
#include "company_device/trust_restore.hpp"

#include <stdexcept>

#include "device_world.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::company_device::test {
namespace {

// The same text is expected whether the deadline passes or the opener throws, while an opener that
// returns an error has its own message passed on.
const std::string kRestore = "Device verification could not be restored. Try an explicit reload.";

// Gives the tests real trust storage over memory and two flags, hold_keys and hold_loads, that
// stop the approval or the credential load for as long as a test needs a job to stay unfinished.
class Restoration : public DeviceWorld {
 protected:
  // Held work goes on to its end before the world waits for it.
  ~Restoration() override {
    // A test that stops early at a failed ASSERT can leave a flag set, and the loops polling it
    // would then never end.
    hold_keys = false;
    hold_loads = false;
  }
  // Builds a verifier on the world's pools. With own_authoriser set it passes nullopt in place of
  // the approving lambda, so that the verifier's own approval decides.
  std::shared_ptr<CompanyDeviceVerifier> verifier(LedgerOpener opener = &trust::TrustStore::open_native,
                                                  bool own_authoriser = false) {
    // Approves every device, once the test lets it; runs on the blocking pool.
    company_host::Authoriser authoriser = [this](trust::TrustStore&, trust::Environment, const trust::Uuid&,
                                                 const trust::DeviceIdentity&, std::uint64_t) -> Result<Ok, trust::ChatError> {
      while (hold_keys.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Ok{};
    };
    auto made = CompanyDeviceVerifier::make(
        {std::move(opener), own_authoriser ? std::nullopt : std::optional(std::move(authoriser)), pools()});
    drained.emplace_back(made->restoration_gate(), kRestorations);
    return made;
  }
  SharedDevice device() {
    auto made = prepared(custody());
    EXPECT_TRUE(made && *made);
    return made ? *made : nullptr;
  }
  Result<std::shared_ptr<const RestoredTrust>, NativeError> waited(TrustRestoreJob job) {
    auto got = run<Result<std::shared_ptr<const RestoredTrust>, NativeError>>(
        [&] { return TrustRestoreJob::wait(std::move(job)); });
    // An unfinished run becomes an IoError, so that callers look at a single result instead of an
    // optional around one.
    if (!got) return fail(NativeError{NativeError::Code::IoError});
    return std::move(*got);
  }
  // The trust records' real store, over keyring items kept in memory.
  std::shared_ptr<trust::fixture::MemoryRecords> records = std::make_shared<trust::fixture::MemoryRecords>();
  // Must stay declared ahead of store, whose initialiser reads locks.path and records; members are
  // built in the order of declaration.
  trust::fixture::LockDir locks;
  std::shared_ptr<ProtectedStore> store = std::make_shared<trust::LocalStore>(records, locks.path);
  // Atomic because the authoriser polls it on a pool thread while the test thread changes it.
  std::atomic<bool> hold_keys{false};
  std::atomic<bool> hold_loads{false};
};

TEST_F(Restoration, SelectingAgainOrClearingMakesOlderWorkStale) {
  auto on = verifier();
  auto prepared_device = device();
  // Nothing is selected yet, so the call fails at once, and the full count after it shows that the
  // refusal kept no permit.
  EXPECT_EQ(restore(on, store, load()).error().message, kSignIn);
  EXPECT_EQ(on->restoration_gate()->free(), kRestorations);

  ASSERT_TRUE(on->select(prepared_device));
  const auto first = *on->with_state([](VerifierState& s) { return s.selection; });
  auto job = restore(on, store, load());
  ASSERT_TRUE(job);
  // The same device is selected again while the job is open. The selection value changes all the
  // same, and the job started under the first one ends with the sign-in error.
  ASSERT_TRUE(on->select(prepared_device));
  const auto second = *on->with_state([](VerifierState& s) { return s.selection; });
  EXPECT_NE(first, second);
  auto stale = waited(std::move(job).value());
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, kSignIn);

  auto restored = waited(std::move(restore(on, store, load())).value());
  ASSERT_TRUE(restored) << restored.error().text();
  // No record yet: an empty ledger, and the keyring left as it was.
  EXPECT_TRUE((*restored)->store->store.ledger().pairs.empty());
  EXPECT_TRUE(records->items.empty());
  on->clear_selection();
  // Clearing leaves the value at that of the second selection, yet the restored scope is refused,
  // so an unchanged value alone does not show that a selection still stands.
  EXPECT_EQ(*on->with_state([](VerifierState& s) { return s.selection; }), second);
  EXPECT_EQ((*restored)->scope.check().error().message, kSignIn);
}

TEST_F(Restoration, ChecksNameTheVeryVerifierDeviceAndCeremony) {
  auto on = verifier();
  auto other = verifier();
  auto prepared_device = device();
  // Equal in content but another object: the checks go by which device object it is, so this copy
  // is refused where the original passes.
  auto twin = std::make_shared<const PreparedDevice>(*prepared_device);
  ASSERT_TRUE(on->select(prepared_device));
  auto restored = waited(std::move(restore(on, store, load())).value());
  ASSERT_TRUE(restored);
  on->with_state([&](VerifierState& state) {
    EXPECT_TRUE((*restored)->check_for(on, prepared_device, state));
    EXPECT_FALSE((*restored)->check_for(other, prepared_device, state));
    EXPECT_FALSE((*restored)->check_for(on, twin, state));
    state.ceremony_id = random_uuid_v4();
    EXPECT_TRUE(check_selection(state, prepared_device, state.selection, *state.ceremony_id));
    EXPECT_FALSE(check_selection(state, twin, state.selection, *state.ceremony_id));
    return true;
  });
  const auto ceremony = *on->with_state([](VerifierState& s) { return *s.ceremony_id; });
  // An id that is not the pending one changes nothing; the matching id on the second call clears
  // the ceremony.
  on->cancel_pending(random_uuid_v4());
  EXPECT_EQ(*on->with_state([](VerifierState& s) { return s.ceremony_id; }), ceremony);
  on->cancel_pending(ceremony);
  EXPECT_FALSE(*on->with_state([](VerifierState& s) { return s.ceremony_id.has_value(); }));

  // A device whose lease has expired is not selected, and the earlier selection stays.
  const auto before = *on->with_state([](VerifierState& s) { return s.selection; });
  // 20 * 60 * 1'000 ms is 1'200'000 ms, twenty minutes, which takes the device's lease past its
  // end.
  clock->set_wall_by(20 * 60 * 1'000);
  EXPECT_EQ(on->select(prepared_device).error().message, kSignIn);
  EXPECT_EQ(*on->with_state([](VerifierState& s) { return s.selection; }), before);
}

TEST_F(Restoration, TheGatesAnswerBusyAndGiveTheirPermitsBack) {
  auto on = verifier();
  // The verifier only remembers the selected device; the test holds it.
  const auto selected = device();
  ASSERT_TRUE(on->select(selected));
  // Each restored result keeps its results permit while it lives here, so after eight of them the
  // ninth restoration is refused.
  std::vector<std::shared_ptr<const RestoredTrust>> held;
  for (int i = 0; i < 8; ++i) {
    auto started = restore(on, store, load());
    ASSERT_TRUE(started) << i << ": " << started.error().text();
    auto restored = waited(std::move(started).value());
    ASSERT_TRUE(restored) << restored.error().text();
    held.push_back(*restored);
  }
  // The storage permits must be back first; otherwise the ninth refusal could come from the
  // storage gate instead of the results gate.
  ASSERT_TRUE(eventually([&] { return on->storage_gate()->free() == kStoragePermits; }));
  EXPECT_EQ(restore(on, store, load()).error().operation, "Restored chat verification results");
  // Gives the results permits back, so that the results gate does not stop the next jobs.
  held.clear();

  // Two jobs still proving the pair hold both storage permits.
  hold_loads = true;
  LoadCredential slow = [this, binding = lease_spec.binding]()
      -> asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> {
    while (hold_loads.load()) co_await pause(std::chrono::milliseconds(1));
    co_return credential_of(*binding);
  };
  auto a = restore(on, store, slow);
  auto b = restore(on, store, slow);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(restore(on, store, slow).error().operation, "Chat device storage");
  // Only a and b count against the gate: the refused third call left no restoration permit taken.
  EXPECT_EQ(on->restoration_gate()->free(), kRestorations - 2);

  // Five seconds on the monotonic clock end a job whose pair check never ends.
  clock->pass(5'000);
  // The clock was moved by hand, so the deadline is reached without five seconds of real waiting
  // and while the load is still held.
  auto late = waited(std::move(a).value());
  EXPECT_EQ(late.error().message, kRestore);
  hold_loads = false;
  EXPECT_TRUE(eventually([&] { return on->storage_gate()->free() == kStoragePermits; }));
}

TEST_F(Restoration, ADroppedJobEndsAtItsNextCheckAndGivesTheStorageBack) {
  auto on = verifier();
  const auto selected = device();
  ASSERT_TRUE(on->select(selected));
  hold_loads = true;
  LoadCredential slow = [this, binding = lease_spec.binding]()
      -> asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> {
    while (hold_loads.load()) co_await pause(std::chrono::milliseconds(1));
    co_return credential_of(*binding);
  };
  {
    auto job = restore(on, store, slow);
    ASSERT_TRUE(job);
    EXPECT_EQ(on->storage_gate()->free(), kStoragePermits - 1);
  }
  // The load is still held: only the abandoned flag ends the task.
  EXPECT_TRUE(eventually([&] { return on->storage_gate()->free() == kStoragePermits; }));
  // Shows that the storage permit came back while the load was still held, not because the load
  // had finished.
  EXPECT_TRUE(hold_loads.load());
  hold_loads = false;
  EXPECT_TRUE(eventually([&] { return on->restoration_gate()->free() == kRestorations; }));
}

TEST_F(Restoration, FailuresOfTheOpenerReachTheWaiter) {
  struct Case {
    const char* name;
    LedgerOpener opener;
    std::string message;
  };
  const Case cases[] = {
      {"a crash", [](std::shared_ptr<ProtectedStore>, const trust::LocalTrustScope&) -> Result<trust::TrustStore, trust::ChatError> {
         throw std::runtime_error("crash");
       },
       kRestore},
      {"an unreadable record", &trust::TrustStore::open_native, ""},
  };
  auto prepared_device = device();
  // A record item that is no trust record, planted without its marker.
  const auto local = *trust::local_trust_scope(prepared_device->scope(), *prepared_device->identity());
  records->put(trust::record_account(local), trust::RecordBytes(64, 0x5a));
  // Opened directly as well, to learn the refusal's own text; the second case must hand exactly
  // that text to the waiter.
  const auto refused = trust::TrustStore::open_native(store, local);
  ASSERT_FALSE(refused);
  for (const auto& c : cases) {
    auto on = verifier(c.opener);
    ASSERT_TRUE(on->select(prepared_device));
    auto got = waited(std::move(restore(on, store, load())).value());
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().operation, "Restore chat verification") << c.name;
    EXPECT_EQ(got.error().message, c.message.empty() ? std::string(refused.error().message()) : c.message) << c.name;
    // A failed opener must give its storage permit back too, or two failures would block later
    // restorations.
    EXPECT_TRUE(eventually([&] { return on->storage_gate()->free() == kStoragePermits; })) << c.name;
  }
}

TEST_F(Restoration, CompanyKeysAreReadWhileTheSelectionHolds) {
  auto on = verifier();
  auto prepared_device = device();
  ASSERT_TRUE(on->select(prepared_device));
  auto restored = waited(std::move(restore(on, store, load())).value());
  ASSERT_TRUE(restored);
  auto keys = run<Result<SharedKeys, NativeError>>([&] { return RestoredTrust::approved_keys(*restored); });
  ASSERT_TRUE(keys && *keys);
  // The keys are the device's, and keep its restoration and results permits.
  EXPECT_EQ((**keys)->identity, prepared_device->identity());
  EXPECT_EQ((**keys)->company, uuid(kCompany));
  EXPECT_EQ((**keys)->slot, prepared_device->slot());
  EXPECT_EQ((**keys)->permit, (*restored)->slot);

  // The ledger's own approval: a device with no verified pair is refused.
  auto strict = verifier(&trust::TrustStore::open_native, true);
  ASSERT_TRUE(strict->select(prepared_device));
  // Restoring works without a verified pair; the refusal comes only when the keys are asked for.
  auto unpaired = waited(std::move(restore(strict, store, load())).value());
  ASSERT_TRUE(unpaired);
  auto refused = run<Result<SharedKeys, NativeError>>([&] { return RestoredTrust::approved_keys(*unpaired); });
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().message, "The stored chat device key could not be verified.");
  ASSERT_TRUE(on->select(prepared_device));

  hold_keys = true;
  auto pending = spawn<Result<SharedKeys, NativeError>>(RestoredTrust::approved_keys(*restored));
  ASSERT_TRUE(on->select(prepared_device));
  // The ten seconds turn a hang into a failure, and hold_keys is still set, so the answer cannot
  // depend on an approval finishing.
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(pending.get()->error().message, kSignIn);
}

}  // namespace
}  // namespace velmar::company_device::test
