// The company account command as the page's requests reach it: through the
// dispatcher with the calling window, over a cloud state with a stored
// session, the real company client against the fake cloud server, the real
// device setup and document setup, and trust records in the real store over
// in-memory keyring items.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "cloud_account/account_fixture.hpp"
#include "catalogue/dispatcher.hpp"
#include "company/account_error.hpp"
#include "company_account/account_command.hpp"
#include "company_account/account_request.hpp"
#include "company_account/company_account.hpp"
#include "company_device/device_world.hpp"
#include "company_directory/snapshot_text.hpp"
#include "company_host/host_clocks.hpp"
#include "document_crypto/document_key_custody.hpp"
#include "support/running_context.hpp"
#include "trust/random_uuid.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::company_account::test {
namespace {

using velmar::test::AccountFixture;
using velmar::test::RunningContext;
using company_directory::test::MemberText;

// Sends company account requests through a dispatcher and checks the JSON answers, how many
// requests the fake server saw and the state left behind. The fixture joins a cloud state, a
// directory client, device setup and document setup under one `CompanyAccount`. A test scripts the
// server's replies, calls `ask` with raw request text and compares the answer. What one request
// selects or prepares stays in the account for the next, so the steps within a test have an order.
// One test needs none of this and checks `AccountRequest` alone.
const std::string kUser = velmar::test::credential_record()["userId"];
// A refused `select` below spells this same id in upper case by hand, so the two have to change
// together.
const std::string kCompany = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
const std::string kOwner = "1d2e3f40-5a6b-4c7d-8e9f-a0b1c2d3e4f5";
const std::string kRequest = "2c3d4e5f-6a7b-4c8d-9eaf-b0c1d2e3f405";
const Json kMainOnly = NativeError::invalid("Account controls belong to the main app.").to_json();
// The one answer expected for requests that can be read but fail their own checks, whatever the
// fault: a bad id, an empty card or a blank name.
const Json kSignIn = company::sign_in_again().to_json();
const std::string kInvalid = "invalid args `request` for command `company_account_request`: ";

struct Told {
  bool ok;
  Json value;
};
std::string described(const Told& told) { return (told.ok ? "ok " : "error ") + told.value.dump(); }

std::string json_reply(const Json& body) {
  return velmar::test::http_reply(200, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                                  body.dump());
}

class AccountCommand : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    cloud::CloudStateParts parts = state_parts(installer_);
    // The resets go in before the parts are moved into the cloud state; the account does not exist
    // yet and is joined to them further down.
    parts.resets = resets;
    ctx_.reset();
    cloud_ = std::make_unique<cloud::CloudState>(std::move(parts));
    installer_->install(cloud_->tokens(), 3);
    client = std::make_shared<const company_directory::CompanyDirectoryClient>(
        server().url("/api/"), cloud::auth_wire::NativeHttp(&http_), company_directory::DirectoryRules{clock});
    auto devices = company_device::DeviceSetup::make(
        {company_device::standard_services({runtime.tasks().get_executor(), &runtime.blocking_pool(), clock},
                                           company_host::system_host_clocks(), trust::DeviceKeys(keys)),
         clock});
    auto documents = company_device::DocumentSetup::make(
        {document_crypto::DocumentKeys::local(document_items, locks.path), &runtime.blocking_pool(), clock});
    account = std::make_shared<CompanyAccount>(CompanyAccountParts{
        [c = client]() -> Result<Client, NativeError> { return c; }, devices, documents,
        std::make_shared<trust::LocalStore>(records, locks.path),
        document_crypto::DocumentTrustStorage::local_keychain(document_items, locks.path)});
    // The last test signs out on the cloud state alone and relies on this join to clear the
    // account.
    resets->join(*cloud_, account);
    ctx_ = std::make_unique<RunningContext>();
    // The deleter does nothing because `cloud_` keeps ownership, so the context must not use the
    // cloud state once `cloud_` is gone.
    ctx_->states().manage(std::shared_ptr<cloud::CloudState>(cloud_.get(), [](cloud::CloudState*) {}));
    ctx_->states().manage(account);
  }
  // The setups are invalidated while the account can still reach them, then the context and the
  // account are let go. The runtime stops last because both setups were given its blocking pool.
  void TearDown() override {
    account->devices()->invalidate();
    account->documents()->invalidate();
    ctx_.reset();
    account.reset();
    runtime.shutdown();
  }

  // `body` is pasted in as text and handed over unparsed, so the command does the reading itself
  // and its reading errors can be tested.
  Told ask(std::string body, const std::string& window = "main") {
    const std::string name = "company_account_request";
    catalogue::Payload payload = catalogue::unparsed_payload("{\"request\":" + std::move(body) + "}");
    struct Slot {
      std::mutex lock;
      std::condition_variable arrived;
      std::optional<catalogue::Answer> answer;
    };
    // Shared with the callback, so an answer that comes after the wait has given up still has a
    // slot to write to.
    auto slot = std::make_shared<Slot>();
    catalogue::Dispatcher dispatcher(table_, *ctx_);
    dispatcher.dispatch(catalogue::Request{name, std::move(payload), window}, [slot](catalogue::Answer a) {
      std::lock_guard guard(slot->lock);
      slot->answer.emplace(std::move(a));
      slot->arrived.notify_all();
    });
    std::unique_lock guard(slot->lock);
    // The predicate covers spurious wake-ups and an answer stored before the wait begins. After 20
    // s the caller gets an ordinary error, so a lost answer fails the test instead of leaving this
    // wait hanging.
    if (!slot->arrived.wait_for(guard, std::chrono::seconds(20), [&] { return slot->answer.has_value(); }))
      return {false, Json("no answer within 20 s")};
    return slot->answer->ok() ? Told{true, slot->answer->value()} : Told{false, slot->answer->error()};
  }

  // The snapshot's times are set by the clock the client also uses, from 1 s before now to 60 s
  // after; fixed times would not stay current. `revision` lets a test tell one fetch from the
  // next.
  std::string directory_reply(std::uint64_t revision = 3) const {
    const auto now = company_directory::now_ms(*clock).value();
    company_directory::test::SnapshotText text{kCompany, {{kOwner, "owner", "active", "Olu"}, {kUser, "admin", "active", "Ada"}},
                                               now - 1'000, now + 60'000, revision};
    return json_reply(company_directory::test::snapshot_json(text));
  }
  std::string list_reply() const {
    return json_reply(Json::array({Json{{"id", kCompany}, {"name", "Acme"}, {"role", "admin"}}}));
  }

  std::shared_ptr<CompanyResets> resets = std::make_shared<CompanyResets>();
  std::shared_ptr<const company_directory::DirectoryClock> clock = company_directory::system_directory_clock();
  Runtime runtime{2, 2};
  // Counts key inserts, which shows whether a second prepare made a new key.
  std::shared_ptr<company_device::test::CountingKeys> keys = std::make_shared<company_device::test::CountingKeys>();
  std::shared_ptr<trust::fixture::MemoryRecords> records = std::make_shared<trust::fixture::MemoryRecords>();
  std::shared_ptr<velmar::cloud_session::test::MemorySecrets> document_items =
      std::make_shared<velmar::cloud_session::test::MemorySecrets>();
  trust::fixture::LockDir locks;
  Client client;
  std::shared_ptr<CompanyAccount> account;
  std::unique_ptr<RunningContext> ctx_;
  catalogue::HandlerTable table_ = [] {
    catalogue::HandlerTable t;
    register_company_account_handlers(t);
    return t;
  }();
};

// Nothing of these reaches the cloud: the request is read, then the window
// and the request's own checks refuse it.
TEST_F(AccountCommand, RequestsAreReadStrictlyThenTheWindowThenTheirIds) {
  const std::string company = "\"companyId\":\"" + kCompany + "\"";
  struct Case {
    std::string body;
    std::string window;
    bool text;  // a reading failure is a text
    Json expected;
  };
  // The order of the checks shows in pairs: `list` from the `settings` window gets the window
  // error, while `nope` from the same window gets the reading error. The upper-case company id is
  // a form that `parse_uuid_text` reads, yet the request is refused, so being a readable UUID is
  // not enough here.
  const std::vector<Case> cases = {
      {R"({"operation":"list"})", "settings", false, kMainOnly},
      {R"({"operation":"list"})", "main2", false, kMainOnly},
      {R"({"operation":"nope"})", "main", true, Json(kInvalid + "unknown variant `nope`")},
      {R"({"operation":"list","extra":1})", "main", true, Json(kInvalid + "unknown field `extra`")},
      {R"({"operation":"select"})", "main", true, Json(kInvalid + "missing field `companyId`")},
      {R"({"companyId":"x"})", "main", true, Json(kInvalid + "missing field `operation`")},
      {R"({"operation":"select","companyId":7})", "main", true,
       Json(kInvalid + "invalid type: unsigned integer, expected a string for `companyId`")},
      // Reading comes before the window.
      {R"({"operation":"nope"})", "settings", true, Json(kInvalid + "unknown variant `nope`")},
      {"[1]", "main", true, Json(kInvalid + "invalid type: sequence, expected a map")},
      // Read, but not valid: the sign-in-again error.
      {R"({"operation":"select","companyId":"6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5"})", "main", false, kSignIn},
      {R"({"operation":"cancel_device","requestId":"not-an-id"})", "main", false, kSignIn},
      {R"({"operation":"verify_device",)" + company + R"(,"requestId":")" + kRequest + R"(","card":""})", "main",
       false, kSignIn},
      {R"({"operation":"verify_device",)" + company + R"(,"requestId":")" + kRequest + R"(","card":")" +
           std::string(1025, 'a') + "\"}",
       "main", false, kSignIn},
      {R"({"operation":"approve_document_recovery",)" + company + R"(,"requestId":")" + kRequest +
           R"(","recipient":"age1short"})",
       "main", false, kSignIn},
      {R"({"operation":"create","input":{"requestId":")" + kRequest + R"(","name":" ","memberName":"Ada"}})", "main",
       false, kSignIn},
  };
  for (const auto& c : cases) {
    auto told = ask(c.body, c.window);
    EXPECT_FALSE(told.ok) << c.body;
    EXPECT_EQ(told.value.is_string(), c.text) << c.body;
    EXPECT_EQ(told.value, c.expected) << c.body << " → " << described(told);
  }
  // The count covers the whole loop, so a single request let through by any case fails here.
  EXPECT_EQ(server().seen().size(), 0u) << "a refused request reached the cloud";
}

// The form checks at their edges: what the page can send passes, one step
// beyond is refused.
TEST(AccountRequestForm, RecipientAndRevisionAreCheckedAtTheirEdges) {
  const std::string ids = R"("companyId":")" + kCompany + R"(","requestId":")" + kRequest + "\"";
  // 4 + 58 makes 62 characters. The refused variants change one thing each: the case of the
  // prefix, its letters, or the length, cut to 61.
  const std::string age = "age1" + std::string(58, 'q');
  const auto recovery = [&](const std::string& recipient) {
    return R"({"operation":"approve_document_recovery",)" + ids + R"(,"recipient":")" + recipient + "\"}";
  };
  const auto removal = [&](const std::string& revision) {
    return R"({"operation":"remove_member","companyId":")" + kCompany + R"(","input":{"targetUser":")" + kOwner +
           R"(","revision":)" + revision + "}}";
  };
  // 9007199254740991 is 2^53 - 1, the top of the range in which a JavaScript number holds every
  // integer exactly; the next one up is refused, and so is 0.
  const std::vector<std::pair<std::string, bool>> cases = {
      {recovery(age), true},
      {recovery("AGE1" + std::string(58, 'q')), false},
      {recovery("xyz1" + std::string(58, 'q')), false},
      {recovery(age.substr(0, 61)), false},
      {removal("1"), true},
      {removal("9007199254740991"), true},
      {removal("0"), false},
      {removal("9007199254740992"), false},
  };
  for (const auto& [body, valid] : cases) {
    auto read = AccountRequest::read(Json::parse(body));
    // Reading and validity are separate steps: the refused cases must read without error too, or
    // the test would not show which step turned them away.
    ASSERT_TRUE(read.ok()) << body << " " << read.error();
    EXPECT_EQ(read->valid(), valid) << body;
  }
}

TEST_F(AccountCommand, ASecondRequestWhileOneRunsIsBusyButCancelsStillReachTheSetups) {
  // Starts a run directly on the account and holds it, so the list below finds the account busy
  // without two requests having to race.
  auto running = account->begin();
  ASSERT_TRUE(running.ok());
  auto told = ask(R"({"operation":"list"})");
  EXPECT_FALSE(told.ok);
  EXPECT_EQ(told.value, NativeError::busy("Company account").to_json()) << described(told);
  // A cancel has to get through while the account is busy, or the run it is meant to stop would
  // block it. Both answer null although nothing with this id was begun here.
  for (const char* op : {"cancel_device", "cancel_document"}) {
    auto cancel = ask(std::string(R"({"operation":")") + op + R"(","requestId":")" + kRequest + "\"}");
    EXPECT_TRUE(cancel.ok) << op << " " << described(cancel);
    EXPECT_EQ(cancel.value, Json(nullptr));
  }
  EXPECT_EQ(server().seen().size(), 0u);
  // The cancelled id is remembered: device setup will not begin it.
  auto begun = account->devices()->begin(*company::parse_uuid_text(kRequest));
  EXPECT_FALSE(begun.ok());
}

TEST_F(AccountCommand, ListAndSelectAnswerTheirRecordsAndSelectingAgainWorks) {
  server().script({list_reply()});
  auto listed = ask(R"({"operation":"list"})");
  ASSERT_TRUE(listed.ok) << described(listed);
  EXPECT_EQ(listed.value, Json::parse(R"({"userId":")" + kUser + R"(","companies":[{"id":")" + kCompany +
                                      R"(","name":"Acme","role":"admin"}],"selected":null})"));

  const std::string select = R"({"operation":"select","companyId":")" + kCompany + "\"}";
  for (int round = 0; round < 2; ++round) {
    // Each select fetches the directory anew: round 0 is given revision 3 and round 1 revision 4,
    // and the answer must show the one just fetched, not the one already held.
    server().script({directory_reply(3 + round)});
    auto selected = ask(select);
    ASSERT_TRUE(selected.ok) << "round " << round << ": " << described(selected);
    const Json& d = selected.value;
    std::vector<std::string> keys;
    // Collected in the answer's own order, so the comparison fixes the order of the keys as well
    // as their names.
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"companyId", "userId", "revision", "expiresAt", "members"}));
    EXPECT_EQ(d["companyId"], kCompany);
    EXPECT_EQ(d["userId"], kUser);
    EXPECT_EQ(d["revision"], 3 + round);
    EXPECT_EQ(d["members"], Json::parse(R"([{"id":")" + kOwner + R"(","name":"Olu","role":"owner"},{"id":")" + kUser +
                                        R"(","name":"Ada","role":"admin"}])"));
  }
  // The list now names the selected company's directory.
  server().script({list_reply()});
  auto again = ask(R"({"operation":"list"})");
  ASSERT_TRUE(again.ok) << described(again);
  // Only a list reply was scripted this time, so revision 4 has to come from the directory held
  // since round 1.
  EXPECT_EQ(again.value["selected"]["companyId"], kCompany);
  EXPECT_EQ(again.value["selected"]["revision"], 4);
}

TEST_F(AccountCommand, PreparingTwiceUnderTheSameLeaseWorksAndSignOutClearsTheSetups) {
  server().script({directory_reply()});
  ASSERT_TRUE(ask(R"({"operation":"select","companyId":")" + kCompany + "\"}").ok);
  const std::string prepare = R"({"operation":"prepare_device","companyId":")" + kCompany + R"(","requestId":")";
  std::optional<Json> first;
  for (int round = 0; round < 2; ++round) {
    server().script({directory_reply()});
    // A new request id each round: equal answers then show that the device is kept across requests
    // and not tied to one id.
    auto told = ask(prepare + company::uuid_text(trust::random_uuid_v4()) + "\"}");
    ASSERT_TRUE(told.ok) << "round " << round << ": " << described(told);
    std::vector<std::string> keys;
    for (auto it = told.value.begin(); it != told.value.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"companyId", "deviceId", "card", "verified"}));
    EXPECT_EQ(told.value["companyId"], kCompany);
    EXPECT_FALSE(told.value["verified"].get<bool>()) << "no pair was verified";
    if (!first) first = told.value;
    EXPECT_EQ(told.value, *first) << "the second prepare made another device";
  }
  EXPECT_EQ(keys->inserts.load(), 1);
  // No further directory reply is scripted, so both status requests have to answer without one.
  auto status = ask(R"({"operation":"device_status","companyId":")" + kCompany + "\"}");
  ASSERT_TRUE(status.ok) << described(status);
  EXPECT_EQ(status.value, *first);
  auto documents = ask(R"({"operation":"document_status","companyId":")" + kCompany + "\"}");
  ASSERT_TRUE(documents.ok) << described(documents);
  EXPECT_EQ(documents.value["state"], "unprepared");
  EXPECT_EQ(documents.value["userId"], kUser);

  // Sign-out reaches the company account and device setup through the resets.
  cloud::reset_for_sign_out(*cloud_);
  EXPECT_FALSE(account->selected().has_value());
  auto after = account->devices()->status(*company::parse_uuid_text(kCompany), {});
  // Having no device after sign-out is a successful but empty answer, not an error, so the call
  // must be ok before its value is looked at.
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->has_value()) << "the device stayed selected after sign-out";
}

}  // namespace
}  // namespace velmar::company_account::test
