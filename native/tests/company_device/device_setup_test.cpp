// Device setup over its real services: custody and the company host
// fetching from the fake cloud server through the real company client, the
// trust records' real store over in-memory keyring items, and the sheet
// core's fake sheet answered by the test. Cancel memories and lease expiry
// run on a clock moved by hand.
#include "company_device/device_setup.hpp"

#include "company_device/device_world.hpp"
#include "company_host/host_fixture.hpp"
#include "device_verification_ui/fake_sheet_host.hpp"
#include "device_verification_ui/native_prompt.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::company_device::test {
namespace {

namespace ui = device_verification_ui;
using company_host::test::HostFixture;
using company_host::test::id;
using company_directory::test::kCompany;
using company_directory::test::kOtherCompany;
using company_directory::test::kOwner;
using company_directory::test::kSignIn;

using Shown = Result<std::optional<DeviceDisplay>, NativeError>;
using Verified = Result<DeviceDisplay, NativeError>;

class Setup : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    setup = DeviceSetup::make({standard_services({runtime.tasks().get_executor(), &runtime.blocking_pool(), clocks},
                                                 company_host::test::host_clocks(clocks), trust::DeviceKeys(key_store)),
                               clocks});
    current_lease = fresh_lease();
  }
  void TearDown() override {
    // Every task of the setup's services ends before the runtime stops; the
    // selection (and the host's keys) hold permits until cleared.
    setup->invalidate();
    if (auto services = built()) {
      EXPECT_TRUE(eventually([&] { return services->custody->results_gate()->free() == kKeyResults; }));
      EXPECT_TRUE(eventually([&] { return services->verifier->restoration_gate()->free() == kRestorations; }));
    }
    setup.reset();
    HostFixture::TearDown();
  }
  std::shared_ptr<const Services> built() {
    auto got = setup->services(client);
    return got ? got.value() : nullptr;
  }

  template <class T>
  std::future<std::optional<T>> spawn(asio::awaitable<T> work) {
    auto wrapped = [](asio::awaitable<T> w) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(w); };
    return asio::co_spawn(asio::make_strand(runtime.tasks()), wrapped(std::move(work)), asio::use_future);
  }
  // Plays the main thread until `done` is ready, for at most 20 s.
  template <class T>
  std::optional<T> ended(std::future<std::optional<T>>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      sheet->run_main();
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "the operation did not end within 20 s";
        return std::nullopt;
      }
    }
    sheet->run_main();
    return *done.get();
  }
  bool sheet_shown() {
    return eventually([&] {
      sheet->run_main();
      return sheet->shown.has_value();
    });
  }

  std::future<std::optional<Shown>> start_prepare(bool load = false, CallerCheck check = {}) {
    return spawn<Shown>(DeviceSetup::prepare(setup, trust::random_uuid_v4(), id(kCompany), load, client,
                                             current_lease, stored(), std::move(check), trust_store));
  }
  // Prepares with one directory reply for the key job's fetch.
  Shown prepare(bool load = false) {
    serve_directory();
    auto done = start_prepare(load);
    auto got = ended(done);
    if (!got) return fail(NativeError{NativeError::Code::IoError});
    return std::move(*got);
  }
  std::string peer_card() const {
    return trust::VerificationCard{trust::Environment::production, id(kCompany), peer.user(), peer.device(),
                                   peer.public_key()}
        .encode()
        .value();
  }
  std::future<std::optional<Verified>> start_verify(trust::Uuid request = trust::random_uuid_v4(),
                                                    std::string card = {}) {
    return spawn<Verified>(DeviceSetup::verify(setup, request, id(kCompany), card.empty() ? peer_card() : card,
                                               sheet, stored(), {}));
  }

  std::shared_ptr<CountingKeys> key_store = std::make_shared<CountingKeys>();
  std::shared_ptr<trust::fixture::MemoryRecords> records = std::make_shared<trust::fixture::MemoryRecords>();
  trust::fixture::LockDir locks;
  std::shared_ptr<ProtectedStore> trust_store = std::make_shared<trust::LocalStore>(records, locks.path);
  trust::DeviceIdentity peer = std::move(trust::DeviceIdentity::ephemeral(id(kOwner))).value();
  std::shared_ptr<ui::test::FakeSheetHost> sheet = std::make_shared<ui::test::FakeSheetHost>();
  std::shared_ptr<DeviceSetup> setup;
  std::shared_ptr<const cloud::TokenLease> current_lease;
};

TEST_F(Setup, PrepareThenVerifySelectsTheDeviceVerifiedInTheHost) {
  auto prepared = prepare();
  ASSERT_TRUE(prepared) << prepared.error().text();
  ASSERT_TRUE(prepared->has_value());
  const DeviceDisplay unverified = **prepared;
  // No verified pair yet: selected, but not verified, and the host holds nothing.
  EXPECT_FALSE(unverified.verified);
  EXPECT_EQ(unverified.company, id(kCompany));
  EXPECT_EQ(key_store->inserts.load(), 1);
  auto card = trust::VerificationCard::decode(unverified.card);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->device, unverified.device);
  EXPECT_EQ(card->user, id(company_directory::test::kUser));
  EXPECT_FALSE(built()->host->projection());
  EXPECT_EQ(device_json(unverified),
            Json::parse(R"({"companyId":")" + std::string(kCompany) + R"(","deviceId":")" +
                        company::uuid_text(unverified.device) + R"(","card":)" + Json(unverified.card).dump() +
                        R"(,"verified":false})"));

  serve_directory();  // the host's selection fetches the directory once more
  auto done = start_verify();
  ASSERT_TRUE(sheet_shown());
  const auto shown = *sheet->shown;
  shown.result(shown.request, 1, shown.expected.c_str(), 64);
  auto verified = ended(done);
  ASSERT_TRUE(verified);
  ASSERT_TRUE(*verified) << verified->error().text();
  EXPECT_TRUE((*verified)->verified);
  EXPECT_EQ((*verified)->device, unverified.device);
  EXPECT_EQ((*verified)->card, unverified.card);
  EXPECT_FALSE(records->items.empty());

  // The status reads the host's selection; another company has no device.
  auto status = setup->status(id(kCompany), {});
  ASSERT_TRUE(status && *status) << (status ? "" : status.error().text());
  EXPECT_TRUE((*status)->verified);
  auto projection = built()->host->projection();
  ASSERT_TRUE(projection);
  EXPECT_EQ(projection->company, id(kCompany));
  auto other = setup->status(id(kOtherCompany), {});
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_value());
  EXPECT_EQ(device_json(*other), Json(nullptr));

  // A later prepare, under a newer lease, finds the pair approved and
  // selects verified at once: the key job fetches, then the host's selection.
  current_lease = fresh_lease();
  server().script({directory_reply(), directory_reply()});
  auto again = start_prepare();
  auto reprepared = ended(again);
  ASSERT_TRUE(reprepared && *reprepared) << (reprepared ? reprepared->error().text() : "");
  ASSERT_TRUE(reprepared->value().has_value());
  EXPECT_TRUE((*reprepared)->value().verified);
  EXPECT_EQ(key_store->inserts.load(), 1);

  // And again under that very lease: each prepare clears the host first and
  // attaches the lease anew, which must select as well as the first time.
  for (int round = 0; round < 2; ++round) {
    server().script({directory_reply(), directory_reply()});
    auto same = start_prepare();
    auto prepared_again = ended(same);
    ASSERT_TRUE(prepared_again && *prepared_again) << (prepared_again ? prepared_again->error().text() : "");
    ASSERT_TRUE(prepared_again->value().has_value());
    EXPECT_TRUE((*prepared_again)->value().verified) << "round " << round;
    EXPECT_TRUE(built()->host->projection()) << "round " << round;
  }
}

TEST_F(Setup, TheSheetEndingWithoutApprovalLeavesNoSelection) {
  enum class Act { Cancel, Invalidate, CancelRequest };
  struct Case {
    const char* name;
    Act act;
    NativeError::Code code;
    std::string message;
  };
  const Case cases[] = {
      {"the user cancels the sheet", Act::Cancel, NativeError::cancelled().code, NativeError::cancelled().message},
      {"the selection is cleared while the sheet is open", Act::Invalidate, NativeError::Code::CloudUnauthenticated,
       kSignIn},
      {"the request is cancelled while the sheet is open", Act::CancelRequest,
       NativeError::Code::CloudUnauthenticated, kSignIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepared = prepare();
    ASSERT_TRUE(prepared && prepared->has_value()) << (prepared ? "" : prepared.error().text());
    sheet->shown.reset();
    const auto request = trust::random_uuid_v4();
    auto done = start_verify(request);
    ASSERT_TRUE(sheet_shown());
    const auto shown = *sheet->shown;
    switch (c.act) {
      case Act::Cancel:
        shown.result(shown.request, 0, nullptr, 0);
        break;
      case Act::Invalidate:
        setup->invalidate();
        break;
      case Act::CancelRequest:
        setup->cancel(request);
        break;
    }
    auto got = ended(done);
    ASSERT_TRUE(got);
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error().code, c.code);
    EXPECT_EQ(got->error().message, c.message);
    // The sheet closes, nothing was enrolled, and no device is selected.
    EXPECT_TRUE(eventually([&] {
      sheet->run_main();
      return !ui::is_open();
    }));
    EXPECT_TRUE(records->items.empty());
    auto status = setup->status(id(kCompany), {});
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->has_value());
  }
}

TEST_F(Setup, CancelledRequestsAreRememberedForTenSecondsAtMostSixtyFour) {
  const auto first = trust::random_uuid_v4();
  setup->cancel(first);
  EXPECT_EQ(setup->begin(first).error().message, kSignIn);
  clocks->waits->advance(std::chrono::milliseconds(9'999));
  EXPECT_EQ(setup->begin(first).error().message, kSignIn);
  clocks->waits->advance(std::chrono::milliseconds(1));
  {
    auto running = setup->begin(first);
    ASSERT_TRUE(running) << running.error().text();
    auto busy = setup->begin(trust::random_uuid_v4());
    EXPECT_EQ(busy.error().code, NativeError::Code::Busy);
    EXPECT_EQ(busy.error().operation, "Chat device setup");
    // Cancelling the running request sets its flag and remembers nothing.
    setup->cancel(first);
    EXPECT_EQ(running->check({}, *current_lease).error().message, kSignIn);
  }
  ASSERT_TRUE(setup->begin(first));

  std::vector<trust::Uuid> ids;
  for (int i = 0; i < 65; ++i) ids.push_back(trust::random_uuid_v4());
  for (const auto& each : ids) setup->cancel(each);
  // The 65th pushed out the oldest only.
  ASSERT_TRUE(setup->begin(ids[0]));
  EXPECT_EQ(setup->begin(ids[1]).error().message, kSignIn);
  EXPECT_EQ(setup->begin(ids[64]).error().message, kSignIn);
}

TEST_F(Setup, AnOperationStopsAtItsChecks) {
  auto running = setup->begin(trust::random_uuid_v4());
  ASSERT_TRUE(running);
  const NativeError caller = NativeError::busy("Company account");
  EXPECT_EQ(running->check([&]() -> Result<Ok, NativeError> { return fail(caller); }, *current_lease).error().operation,
            caller.operation);
  EXPECT_TRUE(running->check({}, *current_lease));
  // The lease's expiry on the wall clock, then a new generation.
  auto short_lease = fresh_lease({.left = std::chrono::seconds(1)});
  clocks->waits->advance(std::chrono::seconds(1));
  EXPECT_EQ(running->check({}, *short_lease).error().message, kSignIn);
  EXPECT_TRUE(running->check({}, *current_lease));
  setup->invalidate();
  EXPECT_EQ(running->check({}, *current_lease).error().message, kSignIn);
}

TEST_F(Setup, ReceiptsHoldOnlyForTheSelectionTheyWereIssuedFor) {
  EXPECT_EQ(setup->document_receipt(id(kCompany), 0, *current_lease).error().message, kSignIn);
  ASSERT_TRUE(prepare());
  auto receipt = setup->document_receipt(id(kCompany), 0, *current_lease);
  ASSERT_TRUE(receipt) << receipt.error().text();
  EXPECT_TRUE(setup->check_document_receipt(*receipt));
  EXPECT_EQ(receipt->scope.company_id(), id(kCompany));
  EXPECT_EQ(receipt->scope.user_id(), id(company_directory::test::kUser));

  // Another company, or a lease of another sign-in, gets none.
  EXPECT_EQ(setup->document_receipt(id(kOtherCompany), 0, *current_lease).error().message, kSignIn);
  EXPECT_EQ(setup->document_receipt(id(kCompany), 0, *fresh_lease()).error().message, kSignIn);

  // A new prepare replaces the selection: the old receipt is stale, a new one holds.
  ASSERT_TRUE(prepare());
  EXPECT_EQ(setup->check_document_receipt(*receipt).error().message, kSignIn);
  auto renewed = setup->document_receipt(id(kCompany), 0, *current_lease);
  ASSERT_TRUE(renewed);
  EXPECT_TRUE(setup->check_document_receipt(*renewed));
  setup->invalidate();
  EXPECT_EQ(setup->check_document_receipt(*renewed).error().message, kSignIn);
}

TEST_F(Setup, RefusedRequestsAndLoadingWithoutAKey) {
  // Loading with no stored key answers no device, and clears an earlier selection.
  auto nothing = prepare(true);
  ASSERT_TRUE(nothing) << nothing.error().text();
  EXPECT_FALSE(nothing->has_value());
  EXPECT_EQ(key_store->inserts.load(), 0);

  // Verifying with no selection, or with a card that is no card.
  auto unselected = start_verify();
  auto refused = ended(unselected);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error().message, kSignIn);
  ASSERT_TRUE(prepare());
  auto garbled = start_verify(trust::random_uuid_v4(), "{\"not\":\"a card\"}");
  auto bad = ended(garbled);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error().message, kSignIn);
  // The failed verify left no selection behind.
  auto status = setup->status(id(kCompany), {});
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->has_value());

  // The caller's check is passed on unchanged, first.
  const NativeError caller = NativeError::busy("Company account");
  auto checked = setup->status(id(kCompany), [&]() -> Result<Ok, NativeError> { return fail(caller); });
  EXPECT_EQ(checked.error().operation, caller.operation);
  serve_directory();
  auto stopped = start_prepare(false, [&]() -> Result<Ok, NativeError> { return fail(caller); });
  auto got = ended(stopped);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error().operation, caller.operation);
  server().script({});
}

}  // namespace
}  // namespace velmar::company_device::test
