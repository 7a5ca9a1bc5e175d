// Document setup over real parts: the document keys and the trust ledger in
// their keyring stores (over keyring items kept in memory) with real lock
// files, a directory verified for the signed-in lease, and the sheet core's
// fake sheet answered by the test. Request memories, deadlines and the
// ledger's times run on a clock moved by hand.
#include "secret_items/secret_items.hpp"
#include "company_device/document_setup.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "company/uuid_forms.hpp"
#include "company_directory/lease_kit.hpp"
#include "company_directory/snapshot_text.hpp"
#include "device_verification_ui/fake_sheet_host.hpp"
#include "document_crypto/devices.hpp"
#include "trust/account_directory.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::company_device::document_test {
namespace {

namespace asio = boost::asio;
namespace doc = document_crypto;
namespace ui = device_verification_ui;
using company_directory::test::HandClock;
using company_directory::test::kCompany;
using company_directory::test::kOwner;
using company_directory::test::kSignIn;
using company_directory::test::kUser;
using Shown = Result<DocumentDisplay, NativeError>;

// Dereferences the parse result unchecked, so the text must be a well-formed UUID; the tests pass
// the kit's constants.
trust::Uuid id(const char* text) { return *company::parse_uuid_text(text); }

// Keeps keyring items in a map. Calls can come from the blocking pool's threads while the test
// reads the counters, so each method takes the one mutex.
class MemoryItems final : public secret_items::SecretItems {
 public:
  // An account with no item is a success holding an empty optional, not a fault. A hit hands out
  // its own copy, so a later store or remove does not change what the caller holds.
  Result<std::optional<age::WipedBytes>, secret_items::SecretItemFault> find(std::string_view account) override {
    std::lock_guard guard(lock_);
    auto at = items_.find(std::string(account));
    if (at == items_.end()) return std::optional<age::WipedBytes>();
    age::WipedBytes copy(at->second.size());
    std::copy(at->second.begin(), at->second.end(), copy.data());
    copy.resize(at->second.size());
    return std::optional<age::WipedBytes>(std::move(copy));
  }
  // Replaces the whole value when the account exists. The second text and the last pointer are
  // ignored.
  Result<Ok, secret_items::SecretItemFault> store(std::string_view account, std::string_view,
                                                  std::span<const unsigned char> data,
                                                  std::shared_ptr<const void>) override {
    std::lock_guard guard(lock_);
    items_[std::string(account)].assign(data.begin(), data.end());
    // Counts overwrites too: writing one account twice gives `stores()` 2 but `count()` 1. Tests
    // compare `stores()` to prove that nothing was rewritten.
    ++stores_;
    return Ok{};
  }
  // Removing an absent account succeeds as well, and removals leave `stores()` as it was.
  Result<Ok, secret_items::SecretItemFault> remove(std::string_view account, std::shared_ptr<const void>) override {
    std::lock_guard guard(lock_);
    items_.erase(std::string(account));
    return Ok{};
  }
  std::size_t count() {
    std::lock_guard guard(lock_);
    return items_.size();
  }
  int stores() {
    std::lock_guard guard(lock_);
    return stores_;
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::vector<unsigned char>> items_;
  int stores_ = 0;
};

// Takes the pointer by value so that the coroutine frame owns a share of the binding. The lambda
// that calls this may be gone before the awaitable runs.
asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> credential_for(
    std::shared_ptr<const cloud_session::VerifiedBinding> binding) {
  co_return company_directory::test::credential_of(*binding);
}

// One setup is used for a whole test while `context` is replaced as often as needed. Items, lock
// directory, device and lifetime stay the same between contexts, so a new context is a new request
// by the same device under the same sign-in.
class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keys use the same `items` and lock path as the trust storage in `make_context`, so
    // `items->count()` covers both keys and ledger.
    setup = DocumentSetup::make({doc::DocumentKeys::local(items, locks.path), &blocking, clock});
    context = std::make_unique<DocumentContext>(make_context());
  }
  void TearDown() override {
    // Invalidate comes first so that an action left behind by a failed test stops at its checks.
    // The joins then wait for the pools' work to end, before the members that work uses are
    // destroyed.
    setup->invalidate();
    blocking.join();
    tasks.join();
  }

  // Builds what one request brings with it, read at the hand clock's now. It also replaces the
  // member `lease`, so that one belongs to the newest context.
  DocumentContext make_context(std::vector<company_directory::test::MemberText> members = {{kOwner, "owner"},
                                                                                          {kUser, "admin"}}) {
    company_directory::test::LeaseSpec spec;
    spec.expires_at = clock->wall() + std::chrono::minutes(10);
    spec.lifetime = lifetime;
    // Counts up so that no two leases of a test share a serial; the one from `SetUp` has 1.
    spec.serial = ++serial;
    lease = company_directory::test::lease_of(spec);
    // The snapshot is stamped from 1,000 ms before now to 90,000 ms after it. A test that moves
    // the clock further than that needs a new context before it asks for anything.
    const auto now = static_cast<std::uint64_t>(clock->now());
    const auto text = company_directory::test::snapshot_json({kCompany, members, now - 1'000, now + 90'000});
    auto directory = company_directory::verify_snapshot(*trust::directory::decode(text.dump()), id(kCompany), lease,
                                                        {clock});
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_TRUE(directory) << directory.error().text();
    auto binding = company_directory::test::binding_of(kUser);
    // The receipt check shares `receipt_error` by pointer and reads it at each call, so a test can
    // make the receipt fail after the context was built. While the optional is empty the check
    // passes.
    return DocumentContext{std::move(directory).value(),
                           lease,
                           [binding] { return credential_for(binding); },
                           [error = receipt_error] { return *error ? Result<Ok, NativeError>(fail(**error))
                                                                  : Result<Ok, NativeError>(Ok{}); },
                           doc::DocumentTrustStorage::local_keychain(items, locks.path),
                           doc::DocumentKeyScope::make(1, id(kCompany), id(kUser), device).value()};
  }

  // Starts the action on the task workers and returns at once. A test passes its own `request`
  // when it wants to cancel this action by id later.
  std::future<std::optional<Shown>> start(DocumentAction action, trust::Uuid request = doc::test::random_v4()) {
    // Captures nothing and takes the awaitable as a parameter, so the frame owns it. The lambda
    // itself is destroyed when `start` returns, before the work has to be done.
    auto wrapped = [](asio::awaitable<Shown> w) -> asio::awaitable<std::optional<Shown>> { co_return co_await std::move(w); };
    auto work = wrapped(DocumentSetup::execute(setup, request, std::move(action), *context, sheet));
    return asio::co_spawn(asio::make_strand(tasks), std::move(work), asio::use_future);
  }
  // Plays the main thread until `done` is ready, for at most 20 s.
  Shown ended(std::future<std::optional<Shown>>& done) {
    // Real time, not the hand clock: moving `clock` neither shortens nor extends this wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      // Work meant for the main thread runs only when the test plays it. Waiting on the future
      // alone would leave an action stuck that needs its sheet shown or closed.
      sheet->run_main();
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "the action did not end within 20 s";
        return fail(NativeError{NativeError::Code::IoError});
      }
    }
    // Runs what was queued between the last pass of the loop and the action's end.
    sheet->run_main();
    return *done.get();
  }
  // Until `done()`, playing the main thread; false after 10 s.
  template <class Done>
  bool eventually(Done done) {
    for (int i = 0; i < 10'000; ++i) {
      // Before `done()`, so that the condition sees a sheet shown in this very pass.
      sheet->run_main();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Runs the action and approves its one sheet.
  Shown approved(DocumentAction action) {
    // A sheet left from an earlier action would otherwise be answered in place of the new one.
    sheet->shown.reset();
    auto done = start(std::move(action));
    if (!eventually([&] { return sheet->shown.has_value(); })) {
      ADD_FAILURE() << "no sheet was shown";
      // An action that failed before its sheet still has a result; returning it lets the caller
      // print the error.
      return ended(done);
    }
    // A copy, so the texts passed to the callback stay valid whatever the host does with
    // `sheet->shown` meanwhile.
    const auto shown = *sheet->shown;
    last_kind = shown.kind;
    // 1 approves and sends back the text the sheet expected, with its length in bytes. A cancel is
    // 0 with no text.
    shown.result(shown.request, 1, shown.expected.c_str(), static_cast<std::int64_t>(shown.expected.size()));
    return ended(done);
  }
  // For actions that should end without a sheet. If one appears nobody answers it, and `ended`
  // reports the failure after 20 s.
  Shown run(DocumentAction action) {
    auto done = start(std::move(action));
    return ended(done);
  }

  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  asio::thread_pool tasks{2};
  asio::thread_pool blocking{4};
  std::shared_ptr<MemoryItems> items = std::make_shared<MemoryItems>();
  trust::fixture::LockDir locks;
  // Stands for the sign-in. Each lease made by `make_context` carries it, and replacing it means
  // signing in anew.
  std::shared_ptr<cloud::AuthLifetime> lifetime = std::make_shared<cloud::AuthLifetime>();
  std::shared_ptr<std::optional<NativeError>> receipt_error = std::make_shared<std::optional<NativeError>>();
  trust::Uuid device = doc::test::random_v4();
  std::shared_ptr<const cloud::TokenLease> lease;
  std::uint64_t serial = 0;
  std::shared_ptr<ui::test::FakeSheetHost> sheet = std::make_shared<ui::test::FakeSheetHost>();
  // Declared after the pools and so destroyed before them; it holds a pointer to `blocking`.
  std::shared_ptr<DocumentSetup> setup;
  std::unique_ptr<DocumentContext> context;
  std::uint8_t last_kind = 0;  // of the sheet `approved` answered last
};

TEST_F(Documents, LoadingWithoutKeysIsUnpreparedAndStoresNothing) {
  auto loaded = run(LoadDocument{});
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->to_json(),
            Json::parse(std::string(R"({"companyId":")") + kCompany + R"(","userId":")" + kUser +
                        R"(","state":"unprepared","deviceId":null,"card":null,"verifiedDevices":0,)"
                        R"("recoveryRecipient":null,"recoveryApproved":false})"));
  // In the dumped text the first comma must be followed directly by "userId", so exactly one
  // member, "companyId", stands before it.
  EXPECT_EQ(loaded->to_json().dump().find("\"userId\""), loaded->to_json().dump().find(",") + 1);
  // Loading created neither keys nor a ledger.
  EXPECT_EQ(items->count(), 0u);
  EXPECT_FALSE(sheet->shown);
  auto status = setup->status(*context);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, DocumentDisplay::unprepared(context->scope));
}

TEST_F(Documents, EachApprovalOnTheSheetMovesTowardsVerified) {
  const doc::DocumentSecret peer = doc::test::device(id(kCompany), id(kOwner));
  const std::string recovery = doc::test::Company(0).recovery_text();

  auto prepared = approved(PrepareDocument{});
  ASSERT_TRUE(prepared) << prepared.error().text();
  EXPECT_EQ(prepared->state, "prepared");
  EXPECT_EQ(prepared->device, device);
  ASSERT_TRUE(prepared->card);
  // Decoded once here and compared further down with the card the ledger holds.
  auto own = doc::DocumentCard::from_wire(*prepared->card);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->keys.device_id, device);
  EXPECT_EQ(prepared->verified_devices, 0u);

  // Another device alone, or the recovery recipient alone, is not enough.
  auto compared = approved(VerifyDocument{doc::test::card_of(peer).wire()});
  ASSERT_TRUE(compared) << compared.error().text();
  EXPECT_EQ(compared->state, "prepared");
  EXPECT_EQ(compared->verified_devices, 1u);
  EXPECT_FALSE(compared->recovery_approved);

  auto recovered = approved(ApproveRecovery{recovery});
  ASSERT_TRUE(recovered) << recovered.error().text();
  EXPECT_EQ(recovered->state, "verified");
  EXPECT_EQ(recovered->recovery_recipient, recovery);
  EXPECT_TRUE(recovered->recovery_approved);
  // Approving others leaves this device's own card as it was prepared.
  EXPECT_EQ(recovered->card, prepared->card);

  // Loading shows no sheet and reads the same from the ledger.
  sheet->shown.reset();
  auto loaded = run(LoadDocument{});
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_FALSE(sheet->shown);
  EXPECT_EQ(*loaded, *recovered);

  // The mailbox gets the ledger only for this scope and this sign-in.
  auto trust = setup->trust_for_scope(context->scope, cloud::AuthPermit(lifetime));
  ASSERT_TRUE(trust);
  // Two separate questions: the call succeeded, and it had a ledger to give. Another sign-in gets
  // success with an empty optional, not an error.
  ASSERT_TRUE(trust->has_value());
  EXPECT_EQ((*trust)->local_card(), *own);
  auto other_sign_in = setup->trust_for_scope(context->scope,
                                              cloud::AuthPermit(std::make_shared<cloud::AuthLifetime>()));
  ASSERT_TRUE(other_sign_in);
  EXPECT_FALSE(other_sign_in->has_value());

  // Fresh for 119 whole seconds, then only the device and its card remain.
  // Each request reads a directory of its own under the same sign-in.
  clock->pass(119'999);
  context = std::make_unique<DocumentContext>(make_context());
  auto fresh = setup->status(*context);
  ASSERT_TRUE(fresh) << fresh.error().text();
  EXPECT_EQ(*fresh, *loaded);
  // Reaches 120,000 ms, where freshness ends: the limit itself already counts as stale.
  clock->pass(1);
  context = std::make_unique<DocumentContext>(make_context());
  auto stale = setup->status(*context);
  ASSERT_TRUE(stale) << stale.error().text();
  EXPECT_EQ(stale->state, "prepared");
  EXPECT_EQ(stale->verified_devices, 0u);
  EXPECT_FALSE(stale->recovery_recipient);
  EXPECT_FALSE(stale->recovery_approved);
  EXPECT_EQ(stale->card, loaded->card);
  EXPECT_EQ(stale->device, loaded->device);
  // Freshness does not bound the mailbox's ledger.
  auto still = setup->trust_for_scope(context->scope, cloud::AuthPermit(lifetime));
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->has_value());
}

TEST_F(Documents, TheStatusOfAnotherMemberListIsStale) {
  ASSERT_TRUE(approved(PrepareDocument{}));
  auto same = setup->status(*context);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->state, "prepared");
  EXPECT_TRUE(same->card);
  // A member joined: the capture no longer speaks for the company.
  context = std::make_unique<DocumentContext>(
      make_context({{kOwner, "owner"}, {kUser, "admin"}, {company_directory::test::kPeer, "member"}}));
  auto joined = setup->status(*context);
  ASSERT_TRUE(joined) << joined.error().text();
  // The clock has not moved and device and sign-in are unchanged, so the added member alone makes
  // the capture stale.
  EXPECT_EQ(*joined, same->stale());
}

TEST_F(Documents, TheSheetEndingWithoutApprovalClosesItAndWritesNothing) {
  enum class Act { UserCancels, Invalidate, CancelRequest, TwoMinutesPass };
  const struct {
    const char* name;
    Act act;
  } cases[] = {
      {"the user cancels", Act::UserCancels},
      {"setup is invalidated", Act::Invalidate},
      {"the request is cancelled", Act::CancelRequest},
      // The sheet's own two minutes run on a steady clock the test leaves
      // alone: what closes it here is the action's failed check.
      {"two minutes pass with the sheet open", Act::TwoMinutesPass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round, as an earlier one may have moved the clock past its directory's end.
    context = std::make_unique<DocumentContext>(make_context());
    sheet->shown.reset();
    // Leaves `front()` to mean the first close asked for in this case.
    sheet->cancels.clear();
    const auto request = doc::test::random_v4();
    auto done = start(PrepareDocument{}, request);
    ASSERT_TRUE(eventually([&] { return sheet->shown.has_value(); }));
    const auto shown = *sheet->shown;
    // Taken once the sheet is up, when the keys are already stored. A higher number afterwards
    // would mean a write to the ledger.
    const int stores = items->stores();
    switch (c.act) {
      case Act::UserCancels:
        shown.result(shown.request, 0, nullptr, 0);
        break;
      case Act::Invalidate:
        // Ends only what is running: the cases after this one still begin on the same setup.
        setup->invalidate();
        break;
      case Act::CancelRequest:
        setup->cancel(request);
        break;
      case Act::TwoMinutesPass:
        clock->pass(120'000);
        break;
    }
    // A sheet the user cancelled has already ended, so only the other acts must make the action
    // close it.
    if (c.act != Act::UserCancels) {
      EXPECT_TRUE(eventually([&] { return !sheet->cancels.empty() && sheet->cancels.front() == shown.request; }))
          << "the sheet was not closed";
    }
    auto ended_with = ended(done);
    ASSERT_FALSE(ended_with);
    EXPECT_EQ(ended_with.error().code, NativeError::Code::CloudUnauthenticated);
    EXPECT_EQ(ended_with.error().message, kSignIn);
    // The keys stay; the ledger was not written.
    EXPECT_EQ(items->stores(), stores);
    // Still one item after the later cases: they find the first case's keys and add none.
    EXPECT_EQ(items->count(), 1u);
    context = std::make_unique<DocumentContext>(make_context());
    auto status = setup->status(*context);
    ASSERT_TRUE(status) << status.error().text();
    // Unprepared although the keys are stored, because status reports what a completed action
    // captured and none has completed here.
    EXPECT_EQ(status->state, "unprepared");
  }
}

TEST_F(Documents, RevokingAndReplacingCardsGoThroughTheSheet) {
  const doc::DocumentSecret peer = doc::test::device(id(kCompany), id(kOwner));
  // Same company and user as `peer` but a device of its own, so the replacement changes only the
  // device.
  const doc::DocumentSecret successor = doc::test::device(id(kCompany), id(kOwner));
  ASSERT_TRUE(approved(PrepareDocument{}));
  ASSERT_TRUE(approved(VerifyDocument{doc::test::card_of(peer).wire()}));
  auto verified = approved(ApproveRecovery{doc::test::Company(0).recovery_text()});
  ASSERT_TRUE(verified) << verified.error().text();
  ASSERT_EQ(verified->state, "verified");
  // The devices the ledger approves, as the mailbox reads them.
  const auto pinned = [&]() -> std::vector<trust::Uuid> {
    // Each failure gives an empty list, so a missing device proves something only next to one that
    // was found.
    auto trust = setup->trust_for_scope(context->scope, cloud::AuthPermit(lifetime));
    if (!trust || !trust->has_value()) return {};
    auto pins = (*trust)->mailbox_pins(static_cast<std::uint64_t>(clock->now()));
    if (!pins) return {};
    std::vector<trust::Uuid> devices;
    for (const auto& pin : *pins) devices.push_back(pin.device_id);
    return devices;
  };
  const auto has = [](const std::vector<trust::Uuid>& devices, const trust::Uuid& device_id) {
    return std::find(devices.begin(), devices.end(), device_id) != devices.end();
  };
  ASSERT_TRUE(has(pinned(), peer.device_id()));

  auto replaced = approved(ReplaceDocument{doc::test::card_of(peer).wire(), doc::test::card_of(successor).wire()});
  ASSERT_TRUE(replaced) << replaced.error().text();
  EXPECT_EQ(last_kind, 9);
  EXPECT_EQ(replaced->state, "verified");
  // One card out and one in: 1 - 1 + 1 = 1.
  EXPECT_EQ(replaced->verified_devices, 1u);
  const auto after_replace = pinned();
  EXPECT_TRUE(has(after_replace, successor.device_id()));
  // Checked on the same list in which the successor was just found, so it was not an empty list
  // from a failed read.
  EXPECT_FALSE(has(after_replace, peer.device_id()));

  auto revoked = approved(RevokeDocument{doc::test::card_of(successor).wire()});
  ASSERT_TRUE(revoked) << revoked.error().text();
  EXPECT_EQ(last_kind, 7);
  // No other device is left, so the recovery recipient alone is not enough.
  EXPECT_EQ(revoked->state, "prepared");
  EXPECT_EQ(revoked->verified_devices, 0u);
  EXPECT_TRUE(revoked->recovery_approved);
  EXPECT_EQ(setup->status(*context)->state, "prepared");
}

TEST_F(Documents, RequestIdsServeOneBeginForFiveMinutes) {
  const auto request = doc::test::random_v4();
  { ASSERT_TRUE(setup->begin(request)); }
  // The braces above ended the first operation. The refusal is therefore for the repeated id and
  // not for a setup that is busy.
  EXPECT_EQ(setup->begin(request).error().message, kSignIn);
  clock->pass(299'999);
  EXPECT_EQ(setup->begin(request).error().message, kSignIn);
  // 299,999 + 1 = 300,000 ms since the first begin. The two refused tries in between did not
  // extend the wait.
  clock->pass(1);
  {
    auto again = setup->begin(request);
    ASSERT_TRUE(again) << again.error().text();
    // One registered operation at a time.
    auto second = setup->begin(doc::test::random_v4());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, NativeError::Code::Busy);
    EXPECT_EQ(second.error().operation, "Document key setup");
  }
  trust::Uuid not_v4 = doc::test::random_v4();
  // The high half of byte 6 holds the UUID version; 0x10 makes it version 1. No operation is open
  // here, so the id alone is refused.
  not_v4[6] = 0x10;
  EXPECT_EQ(setup->begin(not_v4).error().message, kSignIn);

  // A cancel ahead of its begin stops it.
  const auto early = doc::test::random_v4();
  setup->cancel(early);
  EXPECT_EQ(setup->begin(early).error().message, kSignIn);
}

TEST_F(Documents, AtMost128RequestsAreRemembered) {
  clock->pass(300'000);  // what the other cases remembered has gone
  // Cancelling an id that never began still remembers it, which fills the memory without running
  // anything.
  for (int i = 0; i < 127; ++i) setup->cancel(doc::test::random_v4());
  // 127 remembered: one more may begin and is remembered itself.
  { ASSERT_TRUE(setup->begin(doc::test::random_v4())); }
  // 127 cancels and one begin make 128. That begin has already ended, so Busy comes from the full
  // memory and not from a running operation.
  auto full = setup->begin(doc::test::random_v4());
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, NativeError::Code::Busy);
  // A cancel over the limit is forgotten: once the others expire, that id begins.
  clock->pass(1'000);
  const auto forgotten = doc::test::random_v4();
  setup->cancel(forgotten);
  // Now 300,000 ms after the first 128, which expire. Had the late cancel been remembered at 1,000
  // ms, it would hold until 301,000 and this begin would be refused.
  clock->pass(299'000);
  auto begun = setup->begin(forgotten);
  EXPECT_TRUE(begun) << begun.error().text();
}

TEST_F(Documents, AnOperationStopsAtItsChecks) {
  enum class Change { None, Deadline, Invalidate, Receipt, NoReceiptCheck, LifetimeEnded };
  const struct {
    const char* name;
    Change change;
    std::string message;
  } cases[] = {
      {"within its two minutes", Change::None, ""},
      {"at its deadline", Change::Deadline, kSignIn},
      {"after invalidate", Change::Invalidate, kSignIn},
      {"the receipt no longer holds", Change::Receipt, "receipt replaced"},
      {"no receipt check was installed", Change::NoReceiptCheck, kSignIn},
      {"the signed-in lifetime ended", Change::LifetimeEnded, kSignIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before `make_context`, which puts the lifetime into the lease. Together with the receipt
    // reset it keeps one case's change out of the next.
    lifetime = std::make_shared<cloud::AuthLifetime>();
    receipt_error->reset();
    auto begun = setup->begin(doc::test::random_v4());
    ASSERT_TRUE(begun) << begun.error().text();
    // One millisecond short of the 120,000 ms deadline. The unchanged case must still pass here,
    // and the deadline case adds the last one.
    clock->pass(119'999);
    // The request's context is read now, under the same sign-in.
    context = std::make_unique<DocumentContext>(make_context());
    switch (c.change) {
      case Change::None:
        break;
      case Change::Deadline:
        clock->pass(1);
        break;
      case Change::Invalidate:
        setup->invalidate();
        break;
      case Change::Receipt:
        *receipt_error = NativeError::io_message("Receipt", std::nullopt, "receipt replaced");
        break;
      case Change::NoReceiptCheck:
        // A missing check refuses the operation; it does not count as a receipt that holds.
        context->check_receipt = nullptr;
        break;
      case Change::LifetimeEnded:
        lifetime->invalidate();
        break;
    }
    // The operation began before this context existed: the check joins what begin recorded with
    // the context the request has now.
    auto checked = begun->capture().check(*context);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().text();
    } else {
      ASSERT_FALSE(checked);
      // The receipt's own message comes through unchanged, while the other stops all give the
      // sign-in text.
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
}

TEST_F(Documents, CardTextsAreReadStrictly) {
  const std::string good = doc::test::card_of(doc::test::device(id(kCompany), id(kOwner))).wire();
  // 20 is the length of "VelmarDocumentCard1:", so `body` is the encoded part alone. The plus and
  // slash cases swap its first character and keep the length.
  const std::string body = good.substr(20);
  const struct {
    const char* name;
    std::string text;
    NativeError::Code code;
  } cases[] = {
      {"a pad character", good + "=", NativeError::Code::CloudUnauthenticated},
      {"a plus", "VelmarDocumentCard1:+" + body.substr(1), NativeError::Code::CloudUnauthenticated},
      {"a slash", "VelmarDocumentCard1:/" + body.substr(1), NativeError::Code::CloudUnauthenticated},
      {"no prefix", body, NativeError::Code::CloudUnauthenticated},
      {"shorter than the prefix", "VelmarDocumentCard", NativeError::Code::CloudUnauthenticated},
      {"well-formed bytes that are no card", "VelmarDocumentCard1:AAAA", NativeError::Code::IoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_card(c.text);
    ASSERT_FALSE(decoded);
    // The code tells the two stages apart: text refused as written, or text that decodes and is
    // then no card. "AAAA" decodes to three bytes.
    EXPECT_EQ(decoded.error().code, c.code);
  }
  EXPECT_TRUE(decode_card(good));
}

TEST_F(Documents, AMalformedCardEndsTheActionBeforeAnySheet) {
  // Gives the setup a prepared capture, so the unprepared status at the end shows that the failed
  // action dropped it.
  ASSERT_TRUE(approved(PrepareDocument{}));
  sheet->shown.reset();
  const int stores = items->stores();
  const std::string good = doc::test::card_of(doc::test::device(id(kCompany), id(kOwner))).wire();
  // The first card is good and only the second is malformed, so both must be read before the sheet
  // is shown.
  auto replaced = run(ReplaceDocument{good, good + "="});
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message, kSignIn);
  EXPECT_FALSE(sheet->shown);
  EXPECT_EQ(items->stores(), stores);
  // The failed action leaves nothing captured.
  EXPECT_EQ(setup->status(*context)->state, "unprepared");
}

}  // namespace
}  // namespace velmar::company_device::document_test
