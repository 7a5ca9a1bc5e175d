// The comparison ceremony over a restored trust and a sheet the test
// answers: an approval enrols the pair and writes its record; a cancel, a
// cleared selection, a verifier gone and a newer ceremony end it without
// writing; the sheet's text names both members, with "Member" for one not
// listed.
#include "company_device/device_ceremony.hpp"

#include "device_verification_ui/fake_sheet_host.hpp"
#include "device_verification_ui/native_prompt.hpp"
#include "device_world.hpp"
#include "support/uuid_text.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::company_device::test {
namespace {

namespace ui = device_verification_ui;
// Expected both when the sheet returns the wrong code and when the peer is not in the company's
// directory.
const std::string kFailed = "Device verification could not complete. Compare the devices again.";

// SetUp prepares a device, selects it in the verifier and restores the trust. Tests then pass that
// trust and a peer's card to begin_restored, run the pending ceremony on a worker, and play both
// the main thread and the user through the fake host. What was enrolled is read from the ledger
// inside `restored`, what was written from `records`.
class Ceremony : public DeviceWorld {
 protected:
  // A coroutine in pair_check() loops while this flag is true and reads it through `this`.
  // Clearing it before the members and the base are destroyed lets the loop end.
  ~Ceremony() override { hold_pair = false; }

  void SetUp() override {
    verifier = CompanyDeviceVerifier::make({&trust::TrustStore::open_native, {}, pools()});
    // The gates are taken now, while the verifier surely exists: one case resets it before the
    // test is over.
    drained.emplace_back(verifier->restoration_gate(), kRestorations);
    drained.emplace_back(verifier->storage_gate(), kStoragePermits);
    auto made = prepared(custody());
    ASSERT_TRUE(made && *made);
    device = *made;
    select_and_restore();
  }

  // Selecting comes before restoring, and `restored` is replaced, so later ledger reads concern
  // the new trust. A failed ASSERT here returns from this helper only, not from the test that
  // called it.
  void select_and_restore() {
    ASSERT_TRUE(verifier->select(device));
    auto job = restore(verifier, store, load());
    ASSERT_TRUE(job);
    auto got = run<Result<std::shared_ptr<const RestoredTrust>, NativeError>>(
        [&] { return TrustRestoreJob::wait(std::move(job).value()); });
    ASSERT_TRUE(got && *got);
    restored = **got;
  }

  // The peer belongs to kOwner in the same company, so the card names a different user from the
  // local device's.
  trust::VerificationCard peer_card() const {
    return {trust::Environment::production, uuid(kCompany), peer.user(), peer.device(), peer.public_key()};
  }
  // The coroutine reaches `this` through the closure, not through a copy in its own frame, so the
  // PairCheck must outlive the awaitable it returned.
  PairCheck pair_check() {
    return [this](SharedDevice) -> asio::awaitable<Result<Ok, NativeError>> {
      while (hold_pair.load()) co_await pause(std::chrono::milliseconds(1));
      co_return Ok{};
    };
  }
  // Needs a live verifier; the test that resets it checks the pointer before calling this.
  std::optional<trust::Uuid> ceremony_id() {
    return *verifier->with_state([](VerifierState& s) { return s.ceremony_id; });
  }
  // Plays the main thread until the sheet shows; false after 5 s.
  bool sheet_shown() {
    return eventually([&] {
      host->run_main();
      return host->shown.has_value();
    });
  }
  // Plays the main thread until the ceremony ends, for at most 10 s.
  std::optional<Result<Ok, NativeError>> ended(std::future<std::optional<Result<Ok, NativeError>>>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The one-millisecond wait also paces the loop. The main thread's work has to be run here
    // between waits, because the ceremony cannot show or close its sheet without it.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      host->run_main();
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "the ceremony did not end within 10 s";
        return std::nullopt;
      }
    }
    // Runs whatever was queued for the main thread just before the future became ready. get() then
    // empties the future, so each ceremony can be waited for only once.
    host->run_main();
    return *done.get();
  }

  std::shared_ptr<trust::fixture::MemoryRecords> records = std::make_shared<trust::fixture::MemoryRecords>();
  trust::fixture::LockDir locks;
  // Built from `records` and `locks`, which must therefore stay declared above it: members are
  // initialised in declaration order.
  std::shared_ptr<ProtectedStore> store = std::make_shared<trust::LocalStore>(records, locks.path);
  std::shared_ptr<CompanyDeviceVerifier> verifier;
  SharedDevice device;
  std::shared_ptr<const RestoredTrust> restored;
  trust::DeviceIdentity peer = std::move(trust::DeviceIdentity::ephemeral(uuid(kOwner))).value();
  std::shared_ptr<ui::test::FakeSheetHost> host = std::make_shared<ui::test::FakeSheetHost>();
  std::atomic<bool> hold_pair{false};
};

// The rows share one verifier and run in order, so pair counts are compared with the count before
// each row, not with fixed numbers. The clearing row leaves nothing selected, which is why the row
// after it selects again.
TEST_F(Ceremony, TheSheetsAnswerDecidesWhatIsEnrolled) {
  enum class Act { Approve, Cancel, ClearSelection, WrongCode, DropVerifier };
  struct Case {
    const char* name;
    Act act;
    std::optional<std::string> error;  // none: enrolled
  };
  const Case cases[] = {
      {"cancelled by the user", Act::Cancel, ""},
      {"approved with another code", Act::WrongCode, kFailed},
      {"approved with the shown code", Act::Approve, std::nullopt},
      {"selection cleared while the sheet is open", Act::ClearSelection, kSignIn},
      // Last, on a new selection: nothing else holds the verifier.
      {"the verifier gone while the sheet is open", Act::DropVerifier, kSignIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, sheet_shown() would return at once on the previous row's sheet.
    host->shown.reset();
    if (c.act == Act::DropVerifier) select_and_restore();
    const auto pairs_before = restored->store->store.ledger().pairs.size();
    const auto cancels_before = host->cancels.size();
    const auto selection = *verifier->with_state([](VerifierState& s) { return s.selection; });
    auto pending = begin_restored(verifier, peer_card(), restored);
    ASSERT_TRUE(pending) << pending.error().text();
    const auto id = pending->ceremony_id();
    EXPECT_EQ(ceremony_id(), id);
    auto done = spawn<Result<Ok, NativeError>>(
        PendingVerification::verify_in_native_dialog(std::move(pending).value(), host, pair_check()));
    ASSERT_TRUE(sheet_shown());
    EXPECT_TRUE(ui::is_open());
    const auto shown = *host->shown;
    switch (c.act) {
      case Act::Approve:
        // Answer 1 with the 64 characters of the expected code approves; answer 0 with no code
        // cancels.
        shown.result(shown.request, 1, shown.expected.c_str(), 64);
        break;
      case Act::Cancel:
        shown.result(shown.request, 0, nullptr, 0);
        break;
      case Act::WrongCode: {
        // The sheet hands back only the code it expects; one from another
        // ceremony reaches the core as a refusal.
        std::string other(64, '0');
        shown.result(shown.request, 1, other.c_str(), 64);
        break;
      }
      case Act::ClearSelection:
        verifier->clear_selection();
        break;
      case Act::DropVerifier:
        verifier.reset();
        break;
    }
    auto got = ended(done);
    ASSERT_TRUE(got);
    // A sheet closed from this side ends once the main thread has run its close.
    EXPECT_TRUE(eventually([&] {
      host->run_main();
      return !ui::is_open();
    }));
    // The pointer is null after the DropVerifier row, so there is no state left to read.
    if (verifier) {
      EXPECT_FALSE(ceremony_id().has_value());
    }
    if (!c.error) {
      ASSERT_TRUE(*got) << got->error().text();
      std::lock_guard guard(restored->store->mutex);
      // One approval adds two entries to the ledger, so a count of 0 becomes 2.
      EXPECT_EQ(restored->store->store.ledger().pairs.size(), pairs_before + 2);
      EXPECT_FALSE(records->items.empty());
      EXPECT_EQ(*verifier->with_state([](VerifierState& s) { return s.selection; }), selection);
      continue;
    }
    ASSERT_FALSE(*got);
    // A cancel is recognised by its code; the empty text in its row is never compared.
    if (c.act == Act::Cancel)
      EXPECT_EQ(got->error().code, NativeError::Code::Cancelled);
    else
      EXPECT_EQ(got->error().message, *c.error);
    std::lock_guard guard(restored->store->mutex);
    EXPECT_EQ(restored->store->store.ledger().pairs.size(), pairs_before);
    // Closed from this side.
    if (c.act == Act::ClearSelection || c.act == Act::DropVerifier) {
      EXPECT_GT(host->cancels.size(), cancels_before);
    }
  }
}

TEST_F(Ceremony, BeginningAgainOrWithoutAPermitIsRefused) {
  {
    // Both pending ceremonies live until the end of this block, each keeping a storage permit. The
    // block must close before the stranger is tried, or that attempt would meet the busy refusal
    // instead of the directory check.
    auto first = begin_restored(verifier, peer_card(), restored);
    auto second = begin_restored(verifier, peer_card(), restored);
    ASSERT_TRUE(first && second);
    // Beginning the second ceremony replaced the first, so only the newest can still be displayed.
    EXPECT_EQ(first->display().error().message, kSignIn);
    EXPECT_TRUE(second->display());
    // Both storage permits are out.
    auto third = begin_restored(verifier, peer_card(), restored);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().operation, "Chat device verification");
  }

  // A member who is not in the company's directory cannot be compared.
  const auto stranger = std::move(trust::DeviceIdentity::ephemeral(random_uuid_v4())).value();
  auto refused = begin_restored(
      verifier, {trust::Environment::production, uuid(kCompany), stranger.user(), stranger.device(), stranger.public_key()},
      restored);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, kFailed);
  EXPECT_FALSE(ceremony_id().has_value());
}

TEST(CeremonyText, NamesBothMembersWithTheMemberFallback) {
  const auto company = uuid(kCompany), user = uuid(kUser), owner = uuid(kOwner);
  const trust::Uuid device_a = random_uuid_v4(), device_b = random_uuid_v4();
  std::string long_name;
  // The letter takes two bytes in UTF-8, so 120 letters make 240 bytes. A cut after 100 letters
  // keeps the first 200 bytes, which is what substr(0, 200) expects below.
  for (int i = 0; i < 120; ++i) long_name += "\u00e9";
  struct Case {
    const char* name;
    std::vector<trust::AccountMember> members;
    std::string you;
    std::string other;
  };
  const Case cases[] = {
      {"both listed", {{user, "Ada"}, {owner, "Grace"}}, "Ada", "Grace"},
      {"the other not listed", {{user, "Ada"}}, "Ada", "Member"},
      {"a long name cut at 100 letters", {{user, long_name}, {owner, "Grace"}}, long_name.substr(0, 200), "Grace"},
  };
  for (const auto& c : cases) {
    trust::AccountDirectorySnapshot snapshot;
    snapshot.members = c.members;
    // The public key is left empty because the sheet's text shows only names, user ids and device
    // ids.
    const trust::VerificationCard local{trust::Environment::production, company, user, device_a, {}};
    const trust::VerificationCard other{trust::Environment::production, company, owner, device_b, {}};
    EXPECT_EQ(sheet_text(snapshot, local, other),
              "Company: " + std::string(kCompany) + "\nYou: " + c.you + "\nUser: " + kUser + " \u00b7 Device: " +
                  uuid_text(device_a) + "\nOther person: " + c.other + "\nUser: " + kOwner + " \u00b7 Device: " +
                  uuid_text(device_b))
        << c.name;
  }
}

}  // namespace
}  // namespace velmar::company_device::test
