// Chat device keys in custody: the two gates, load and prepare, a handle
// dropped before the keyring is reached, the 5 s deadline on the hand
// clock, and failures inside a job reaching the waiter as values.
#include "company_device/device_custody.hpp"

#include <stdexcept>

#include "device_world.hpp"

namespace velmar::company_device::test {
namespace {

// A job past its deadline and a job whose key operation throws both end with this text.
const std::string kPrepare = "Device preparation could not complete. Try again.";

// start() gives a job handle or a refusal at once; the job fetches, then runs the key operation,
// and wait() yields the device or an error. One gate counts running jobs, the other counts results
// for as long as their devices are held. Holding the fetches lets a test act while a job is still
// in progress.
class Custody : public DeviceWorld {};

TEST_F(Custody, AThirdRunningJobAndANinthLivingResultAreBusy) {
  auto on = custody();
  // Held fetches keep the first two jobs running, so their permits are surely out when the third
  // start is tried.
  hold_fetches = true;
  auto first = on->start(lease, uuid(kCompany), false, load());
  auto second = on->start(lease, uuid(kCompany), false, load());
  ASSERT_TRUE(first && second);
  auto third = on->start(lease, uuid(kCompany), false, load());
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().code, NativeError::Code::Busy);
  EXPECT_EQ(third.error().operation, "Chat device keys");
  // The refused start gave its results permit back.
  EXPECT_EQ(on->results_gate()->free(), kKeyResults - 2);
  release_fetches();

  // Eight finished jobs whose devices are still held: no job runs, yet a ninth is refused.
  std::vector<SharedDevice> held;
  for (auto* job : {&first.value(), &second.value()}) {
    auto got = run<Result<SharedDevice, NativeError>>([&] { return DeviceKeyJob::wait(std::move(*job)); });
    ASSERT_TRUE(got && *got);
    held.push_back(**got);
  }
  // Six more devices join the two already held, which makes eight and uses up the results gate.
  for (int i = 0; i < 6; ++i) {
    auto device = prepared(on);
    ASSERT_TRUE(device) << device.error().text();
    held.push_back(*device);
  }
  // With every job permit back, the next refusal can come only from the results gate; its
  // operation text differs from the one above.
  ASSERT_TRUE(eventually([&] { return on->key_gate()->free() == kKeyJobs; }));
  auto ninth = on->start(lease, uuid(kCompany), false, load());
  ASSERT_FALSE(ninth);
  EXPECT_EQ(ninth.error().operation, "Chat device key results");
  // This drops the last reference to that device, and its results permit comes back with it, so
  // the next start is admitted.
  held.pop_back();
  EXPECT_TRUE(on->start(lease, uuid(kCompany), true, load()));
}

TEST_F(Custody, LoadWithoutAKeyIsEmptyAndPrepareStoresTheOneThatLoadFinds) {
  auto on = custody();
  // With the load flag set, a missing key is a success holding a null pointer, not an error. That
  // is why later checks test both the result and the pointer.
  auto none = prepared(on, true);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_EQ(*none, nullptr);
  EXPECT_EQ(keys->inserts, 0);

  auto made = prepared(on);
  ASSERT_TRUE(made && *made);
  auto found = prepared(on, true);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->identity()->public_key(), (*made)->identity()->public_key());
  EXPECT_EQ((*found)->identity()->device(), (*made)->identity()->device());
  // Still one insert: the second load read the stored key and did not make another.
  EXPECT_EQ(keys->inserts, 1);

  auto descriptor = (*found)->descriptor();
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->company, uuid(kCompany));
  EXPECT_EQ(descriptor->user, uuid(kUser));
  EXPECT_EQ(descriptor->fingerprint, *(*found)->scope().fingerprint(*(*found)->identity()));
}

TEST_F(Custody, ADroppedHandleNeverReachesTheKeyring) {
  auto on = custody();
  hold_fetches = true;
  {
    auto job = on->start(lease, uuid(kCompany), false, load());
    ASSERT_TRUE(job);
    // Waiting for the fetch to begin makes sure the handle is dropped in the middle of a job, not
    // before its work started.
    ASSERT_TRUE(eventually([&] { return fetches.load() == 1; }));
  }
  release_fetches();
  // The counts below mean something only once the job has ended; checked earlier, zero reads could
  // just mean it had not got that far.
  ASSERT_TRUE(eventually([&] { return on->key_gate()->free() == kKeyJobs; }));
  EXPECT_EQ(keys->reads, 0);
  EXPECT_EQ(keys->inserts, 0);
  EXPECT_EQ(on->results_gate()->free(), kKeyResults);
}

TEST_F(Custody, TheDeadlineIsFiveSecondsOnTheMonotonicClock) {
  struct Case {
    std::int64_t passed_ms;
    bool prepared;
  };
  // The limit itself is already too late: 4,999 ms still gives a device, 5,000 ms does not.
  for (const Case c : {Case{4'999, true}, Case{5'000, false}}) {
    auto on = custody();
    // The fetch is held while the clock moves, so the whole time passes inside the running job.
    hold_fetches = true;
    auto job = on->start(lease, uuid(kCompany), false, load());
    ASSERT_TRUE(job);
    clock->pass(c.passed_ms);
    release_fetches();
    auto got = run<Result<SharedDevice, NativeError>>([&] { return DeviceKeyJob::wait(std::move(job).value()); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok(), c.prepared) << c.passed_ms;
    if (!c.prepared) {
      EXPECT_EQ(got->error().message, kPrepare);
    }
  }
}

TEST_F(Custody, FailuresInsideAJobReachTheWaiter) {
  struct Case {
    const char* name;
    // Replaces the step that reaches the keyring, so a row can make it throw or fail; the last row
    // keeps the real operation and changes the company id instead.
    KeyOperation operation;
    std::string operation_name;
    std::string message;
    const char* company = kCompany;
  };
  const Case cases[] = {
      {"a crash", [](auto&, auto&, bool) -> Result<std::optional<trust::DeviceIdentity>, trust::KeyError> {
         // The exception must not leave the job: the waiter gets it as an ordinary IoError value
         // with the general preparation text.
         throw std::runtime_error("crash");
       },
       "Prepare chat device", kPrepare},
      {"a keyring failure", [](auto&, auto&, bool) -> Result<std::optional<trust::DeviceIdentity>, trust::KeyError> {
         return fail(trust::KeyError{trust::KeyErrorKind::Access});
       },
       "Access chat device key", "Chat could not access its secure device key."},
      // The key scope refuses a company id of another UUID version.
      {"a company id that is not version 4", device_key_operation(), "Access chat device key",
       "The stored chat device key could not be verified.", "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
  };
  for (const auto& c : cases) {
    auto on = custody(c.operation);
    auto job = on->start(lease, uuid(c.company), false, load());
    ASSERT_TRUE(job) << c.name;
    auto waited = run<Result<SharedDevice, NativeError>>([&] { return DeviceKeyJob::wait(std::move(job).value()); });
    ASSERT_TRUE(waited) << c.name;
    const auto& got = *waited;
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().code, NativeError::Code::IoError) << c.name;
    EXPECT_EQ(got.error().operation, c.operation_name) << c.name;
    EXPECT_EQ(got.error().message, c.message) << c.name;
    // The running permit has to come back on every failure, the thrown one included, or two such
    // jobs would block the gate.
    EXPECT_TRUE(eventually([&] { return on->key_gate()->free() == kKeyJobs; })) << c.name;
  }
}

TEST_F(Custody, AnEndedLifetimeOrAnotherSignInIsSignInAgain) {
  auto on = custody();
  hold_fetches = true;
  auto job = on->start(lease, uuid(kCompany), false, load());
  ASSERT_TRUE(job);
  lease_spec.lifetime->invalidate();
  // The fetch is still held here, so the waiter is answered by the end of the lifetime and not by
  // the job finishing.
  auto got = run<Result<SharedDevice, NativeError>>([&] { return DeviceKeyJob::wait(std::move(job).value()); });
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(got->error().message, kSignIn);
  EXPECT_FALSE(on->start(lease, uuid(kCompany), false, load()));
  release_fetches();
  EXPECT_TRUE(eventually([&] { return on->key_gate()->free() == kKeyJobs; }));
  // Read after the job has given back its permit, this shows that releasing the fetch did not send
  // it on to the keyring.
  EXPECT_EQ(keys->reads, 0);
}

TEST_F(Custody, APreparedDeviceFailsItsCheckOnceTheLeaseHasExpired) {
  auto device = prepared(custody());
  ASSERT_TRUE(device && *device);
  EXPECT_TRUE((*device)->check());
  // Moves the wall clock on by 20 minutes, 1,200,000 ms. The device passed its check just before,
  // so the refusal comes from the lease's age alone, with no sign-out involved.
  clock->set_wall_by(20 * 60 * 1'000);
  auto checked = (*device)->check();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, kSignIn);
}

}  // namespace
}  // namespace velmar::company_device::test
