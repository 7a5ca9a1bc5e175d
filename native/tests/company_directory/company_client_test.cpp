/*
 * Checks a company directory client against a scripted HTTP server: which requests it sends, which
 * replies it accepts and which error it gives for the rest. A test that needs a reply scripts it
 * before the call, then goes through run, which drives the coroutine and turns the result into an
 * optional error, empty on success. The shared lease_spec feeds lease() and load() at the moment
 * of the call, so tests change it beforehand and put it back before the next case. The server
 * keeps the requests it has seen, so counts are compared with an earlier one.
 */
#include "company_directory/company_client.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "company_directory/lease_kit.hpp"
#include "company_directory/snapshot_text.hpp"

namespace velmar::company_directory::test {
namespace {

namespace asio = boost::asio;
using cloud_session::NativeSessionCredential;
using velmar::test::http_reply;
using velmar::test::kNeverAnswer;
using velmar::test::SeenRequest;

const std::pair<std::string, std::string> kJsonType = {"Content-Type", "application/json"};
const std::pair<std::string, std::string> kNoStore = {"Cache-Control", "no-store"};

std::uint64_t wall_now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

std::string ok_reply(const std::string& body) { return http_reply(200, {kJsonType, kNoStore}, body); }
// Trailing spaces bring the body to an exact size and leave the JSON valid. A body longer than
// size would be cut, so size must not be below its length.
std::string padded(std::string body, std::uint64_t size) {
  body.resize(size, ' ');
  return body;
}

// Sets the snapshot's times around now, from one second back to 60 seconds ahead. They are fixed
// when the reply is built, so a test must use it within that minute.
Json directory(std::vector<MemberText> members, std::uint64_t revision = 3, const char* company = kCompany) {
  const auto now = wall_now();
  return snapshot_json({company, std::move(members), now - 1'000, now + 60'000, revision});
}
Json team() { return directory({{kOwner, "owner"}, {kUser, "admin"}, {kPeer}}); }

// ahead is counted in milliseconds from the building of the reply; the usual 300'000 is five
// minutes, well inside the ten minutes that the client allows.
Json invitation(const char* target, const char* company = kCompany, std::uint64_t ahead = 300'000,
                const char* id = kInvitation) {
  return Json{{"id", id},           {"companyId", company}, {"companyName", "Acme"}, {"targetUser", target},
              {"targetName", "Bo"}, {"role", "member"},     {"expiresAt", wall_now() + ahead}};
}

// Takes the credential by value so that the coroutine frame owns it; a reference could dangle by
// the time the awaitable is resumed.
asio::awaitable<Result<NativeSessionCredential, NativeError>> give(NativeSessionCredential credential) {
  co_return credential;
}

// What a call ended in: nothing for success, else its error.
template <class T>
std::optional<NativeError> outcome(const std::optional<Result<T, NativeError>>& ran) {
  // A run that did not finish becomes IoError, whose code expect_error does not accept, so a
  // timeout cannot pass for an expected refusal.
  if (!ran) return NativeError{NativeError::Code::IoError};
  if (ran->ok()) return std::nullopt;
  return ran->error();
}

class CompanyClient : public velmar::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    lease_spec.expires_at = std::chrono::system_clock::now() + std::chrono::minutes(20);
  }

  // The client gets a pointer to http_, so it must not outlive the fixture.
  CompanyDirectoryClient client(const std::string& base_path = "/api/") const {
    return CompanyDirectoryClient(server().url(base_path), cloud::auth_wire::NativeHttp(&http_),
                                  {system_directory_clock()});
  }
  Lease lease() const { return lease_of(lease_spec); }
  // The stored credential of the lease's session on every load; after
  // `replaced_after` loads, another sign-in's.
  LoadCredential load(int replaced_after = 1'000) {
    // Resets the count, so loads tells how many loads came since the last load(). fetch_add gives
    // the number before the increase: with replaced_after 1 the first load sees 0 and gets the
    // lease's session, the second sees 1 and gets the other one.
    loads = 0;
    return [this, replaced_after] {
      const bool replaced = loads.fetch_add(1) >= replaced_after;
      return give(credential_of(*(replaced ? binding_of(kUser, "secret-two") : lease_spec.binding)));
    };
  }

  // The caller has to name T, since it cannot be deduced from make. The run is bounded at 20
  // seconds, so a stuck call fails its test instead of blocking the others.
  template <class T, class Make>
  std::optional<NativeError> run(Make make) {
    return outcome(velmar::test::run_task<Result<T, NativeError>>(make, std::chrono::seconds(20)));
  }
  // Both refusal messages come with the same code, so the message tells them apart. The ASSERT
  // leaves only this function, and the caller's loop goes on with its next case.
  static void expect_error(const std::optional<NativeError>& got, const std::string& message, const std::string& name) {
    ASSERT_TRUE(got.has_value()) << name << ": accepted";
    EXPECT_EQ(got->code, NativeError::Code::CloudUnauthenticated) << name;
    EXPECT_EQ(got->message, message) << name;
  }
  std::optional<NativeError> fetch(const char* company = kCompany) {
    const auto c = client();
    const auto id = *company::parse_uuid_text(company);
    return run<VerifiedCompanyDirectory>([&] { return c.fetch(id, lease(), load()); });
  }

  LeaseSpec lease_spec;
  std::atomic<int> loads{0};
  HttpClient http_ = http();
};

TEST_F(CompanyClient, EveryRouteSendsItsRequestAndHoldsItsReplyLimit) {
  using Call = std::function<std::optional<NativeError>()>;
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    Json body;  // null: none
    std::string reply;
    std::uint64_t limit;
    Call call;
  };
  const auto c = client();
  const auto company = *company::parse_uuid_text(kCompany);
  // Revision 5 is the one both member changes name. It goes out as the string "5", and the
  // scripted answers carry 6 for the removal and 7 for the transfer, the steps that the client
  // demands.
  const company::ChangeMember change{kPeer, 5};
  const std::vector<Case> cases = {
      {"list", "GET", "/api/v1/chat/companies", nullptr,
       Json::array({{{"id", kCompany}, {"name", "Acme"}, {"role", "owner"}}}).dump(), 16'384,
       [&] { return run<std::vector<company::CompanySummary>>([&] { return c.list_companies(lease(), load()); }); }},
      {"select", "GET", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/directory", nullptr,
       team().dump(), 65'536,
       [&] { return run<VerifiedCompanyDirectory>([&] { return c.fetch(company, lease(), load()); }); }},
      {"create", "POST", "/api/v1/chat/companies",
       Json{{"accountId", kCompany}, {"name", "Acme"}, {"ownerName", "Ada"}},
       Json{{"id", kCompany}, {"name", "Acme"}}.dump(), 1'024,
       [&] {
         return run<company::CompanyReceipt>(
             [&] { return c.create_company({kCompany, "Acme", "Ada"}, lease(), load()); });
       }},
      {"invitations of a company", "GET",
       "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/invitations", nullptr,
       Json::array({invitation(kPeer)}).dump(), 65'536,
       [&] {
         return run<std::vector<company::CompanyInvitation>>(
             [&] { return c.invitations(std::string(kCompany), lease(), load()); });
       }},
      {"invitations to me", "GET", "/api/v1/chat/invitations", nullptr,
       Json::array({invitation(kUser, kOtherCompany)}).dump(), 65'536,
       [&] {
         // Without a company the call uses the route for the user's own invitations, so the
         // scripted one is addressed to kUser, though it comes from another company.
         return run<std::vector<company::CompanyInvitation>>(
             [&] { return c.invitations(std::nullopt, lease(), load()); });
       }},
      {"invite", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/invitations",
       Json{{"id", kInvitation}, {"targetUser", kPeer}, {"targetName", "Bo"}, {"role", "member"}},
       invitation(kPeer).dump(), 2'048,
       [&] {
         return run<company::CompanyInvitation>([&] {
           return c.invite(kCompany, {kInvitation, kPeer, "Bo", trust::MemberRole::member}, lease(), load());
         });
       }},
      {"accept", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/invitations/accept",
       Json{{"id", kInvitation}}, team().dump(), 65'536,
       [&] {
         return run<VerifiedCompanyDirectory>(
             [&] { return c.accept_invitation(kCompany, kInvitation, lease(), load()); });
       }},
      {"decline", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/invitations/decline",
       Json{{"id", kInvitation}}, Json{{"id", kInvitation}}.dump(), 1'024,
       [&] {
         return run<company::Receipt>([&] { return c.decline_invitation(kCompany, kInvitation, lease(), load()); });
       }},
      {"revoke", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/invitations/revoke",
       Json{{"id", kInvitation}}, Json{{"id", kInvitation}}.dump(), 1'024,
       [&] {
         return run<company::Receipt>([&] { return c.revoke_invitation(kCompany, kInvitation, lease(), load()); });
       }},
      {"remove", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/members/remove",
       Json{{"targetUser", kPeer}, {"revision", "5"}}, directory({{kOwner, "owner"}, {kUser, "admin"}}, 6).dump(),
       65'536,
       [&] {
         return run<VerifiedCompanyDirectory>(
             [&] { return c.change_member(kCompany, change, false, lease(), load()); });
       }},
      {"transfer", "POST", "/api/v1/chat/companies/7c9e6679-7425-40de-944b-e07fc1f90ae7/ownership/transfer",
       Json{{"targetUser", kPeer}, {"revision", "5"}},
       directory({{kPeer, "owner"}, {kUser, "admin"}, {kOwner}}, 7).dump(), 65'536,
       [&] {
         return run<VerifiedCompanyDirectory>([&] { return c.change_member(kCompany, change, true, lease(), load()); });
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::size_t before = server().seen().size();
    // For the list route these are bodies of 16'384 and 16'385 bytes, alike but for one trailing
    // space, so the size alone decides.
    server().script({ok_reply(padded(k.reply, k.limit)), ok_reply(padded(k.reply, k.limit + 1))});
    EXPECT_EQ(k.call(), std::nullopt) << "a reply of exactly the limit";
    expect_error(k.call(), kUnavailable, k.name + ": one byte past the limit");

    const auto seen = server().seen();
    ASSERT_EQ(seen.size(), before + 2);
    const SeenRequest& sent = seen[before];
    EXPECT_EQ(sent.method, k.method);
    EXPECT_EQ(sent.target, k.target);
    EXPECT_EQ(sent.headers.at("authorization"), "Bearer bearer-token");
    EXPECT_EQ(sent.headers.at("velmar-session-binding"), "secret-one");
    EXPECT_EQ(sent.headers.at("accept"), "application/json");
    EXPECT_EQ(sent.headers.at("cache-control"), "no-store");
    if (k.body.is_null()) {
      EXPECT_TRUE(sent.body.empty());
      EXPECT_EQ(sent.headers.count("content-type"), 0u);
    } else {
      EXPECT_EQ(sent.headers.at("content-type"), "application/json");
      EXPECT_EQ(sent.body, k.body.dump()) << "compact, keys in their order, every value a string";
    }
  }
}

TEST_F(CompanyClient, KeepsOnlyRepliesThatForbidStoring) {
  struct Case {
    std::string name;
    std::string reply;
    std::optional<std::string> error;  // none: accepted
  };
  const std::string body = team().dump();
  // A missing no-store outweighs the status: a 404 is kSignIn with it and kUnavailable without it.
  // With the header in place, a 500 or a wrong content type still gives kUnavailable, and a body
  // that is JSON but no directory gives kSignIn.
  const Case cases[] = {
      {"no-store after another directive, in capitals",
       http_reply(200, {kJsonType, {"Cache-Control", "private, NO-STORE "}}, body), std::nullopt},
      {"only no-cache", http_reply(200, {kJsonType, {"Cache-Control", "no-cache"}}, body), kUnavailable},
      {"no Cache-Control", http_reply(200, {kJsonType}, body), kUnavailable},
      {"no-store inside another word", http_reply(200, {kJsonType, {"Cache-Control", "no-stored"}}, body),
       kUnavailable},
      {"404 with no-store", http_reply(404, {kJsonType, kNoStore}, "{}"), kSignIn},
      {"404 without it", http_reply(404, {kJsonType}, "{}"), kUnavailable},
      {"500", http_reply(500, {kJsonType, kNoStore}, body), kUnavailable},
      {"200 as text", http_reply(200, {{"Content-Type", "text/plain"}, kNoStore}, body), kUnavailable},
      {"a body that is no directory", ok_reply(R"({"members":[]})"), kSignIn},
  };
  for (const auto& k : cases) {
    server().script({k.reply});
    const auto got = fetch();
    if (!k.error) {
      EXPECT_EQ(got, std::nullopt) << k.name;
      continue;
    }
    expect_error(got, *k.error, k.name);
  }
}

TEST_F(CompanyClient, RefusesADirectoryADeviceMustNotActOn) {
  struct Case {
    std::string name;
    Json reply;
  };
  // Each reply is a readable directory with proper headers and differs from an acceptable one in
  // one point, so that this point must cause the refusal.
  const Case cases[] = {
      {"an invited member", directory({{kOwner, "owner"}, {kUser, "admin"}, {kPeer, "member", "invited"}})},
      {"another company's", directory({{kOwner, "owner"}, {kUser, "admin"}}, 3, kOtherCompany)},
      {"without the signed-in user", directory({{kOwner, "owner"}, {kPeer}})},
  };
  for (const auto& k : cases) {
    server().script({ok_reply(k.reply.dump())});
    expect_error(fetch(), kSignIn, k.name);
  }
}

TEST_F(CompanyClient, AMemberChangeMustShowInTheDirectoryItAnswers) {
  struct Case {
    std::string name;
    bool transfer;
    std::uint64_t revision;
    Json reply;
    bool accepted;
  };
  // The answer must be past the named revision by one for a removal and by two for a transfer:
  // from 5, 6 and 7 pass, while 5 and 6 are refused. The members must fit as well: a removed user
  // is gone, and after a transfer the target is owner and the caller admin.
  const Case cases[] = {
      {"removal, one revision on", false, 5, directory({{kOwner, "owner"}, {kUser, "admin"}}, 6), true},
      {"removal, same revision", false, 5, directory({{kOwner, "owner"}, {kUser, "admin"}}, 5), false},
      {"removal still listing the member", false, 5, directory({{kOwner, "owner"}, {kUser, "admin"}, {kPeer}}, 6),
       false},
      {"transfer, two revisions on", true, 5, directory({{kPeer, "owner"}, {kUser, "admin"}}, 7), true},
      {"transfer, only one on", true, 5, directory({{kPeer, "owner"}, {kUser, "admin"}}, 6), false},
      {"transfer, the member not owner", true, 5, directory({{kOwner, "owner"}, {kUser, "admin"}, {kPeer}}, 7),
       false},
      {"transfer, I am not admin", true, 5, directory({{kPeer, "owner"}, {kUser, "member"}}, 7), false},
  };
  const auto c = client();
  for (const auto& k : cases) {
    server().script({ok_reply(k.reply.dump())});
    const company::ChangeMember change{kPeer, k.revision};
    const auto got =
        run<VerifiedCompanyDirectory>([&] { return c.change_member(kCompany, change, k.transfer, lease(), load()); });
    if (k.accepted) {
      EXPECT_EQ(got, std::nullopt) << k.name;
    } else {
      expect_error(got, kSignIn, k.name);
    }
  }

  const std::size_t before = server().seen().size();
  // Zero and one past kMaxRevision are refused before anything is sent, which is why no reply is
  // scripted.
  for (const std::uint64_t revision : {std::uint64_t{0}, kMaxRevision + 1}) {
    const company::ChangeMember change{kPeer, revision};
    expect_error(run<VerifiedCompanyDirectory>([&] { return c.change_member(kCompany, change, false, lease(), load()); }),
                 kSignIn, "revision " + std::to_string(revision));
  }
  EXPECT_EQ(server().seen().size(), before) << "nothing sent";
}

TEST_F(CompanyClient, InvitationListsHoldOnlyWhatWasAskedFor) {
  struct Case {
    std::string name;
    // None asks for the caller's own invitations, where each entry must be addressed to kUser; a
    // set company asks for that company's, where each entry must belong to it.
    std::optional<std::string> company;
    Json reply;
    bool accepted;
  };
  // Expiry is judged against a window of ten minutes: 660'000 ms lies a minute beyond it, so the
  // short time spent before the check does not bring it inside, and an offset of 0 has run out by
  // then. A list may hold several invitations of a company but not one id twice, even when the
  // targets differ. The last case uses kOwner merely as a second id.
  const Case cases[] = {
      {"empty", std::nullopt, Json::array(), true},
      {"to me", std::nullopt, Json::array({invitation(kUser, kOtherCompany)}), true},
      {"one of them to another user", std::nullopt,
       Json::array({invitation(kUser, kOtherCompany), invitation(kPeer, kOtherCompany)}), false},
      {"more than ten minutes away", std::nullopt, Json::array({invitation(kUser, kCompany, 600'000 + 60'000)}),
       false},
      {"already expired", std::nullopt, Json::array({invitation(kUser, kCompany, 0)}), false},
      {"of another company", std::string(kCompany), Json::array({invitation(kPeer, kOtherCompany)}), false},
      {"the same one twice", std::string(kCompany), Json::array({invitation(kPeer), invitation(kUser)}), false},
      {"two of one company", std::string(kCompany),
       Json::array({invitation(kPeer), invitation(kUser, kCompany, 300'000, kOwner)}), true},
  };
  const auto c = client();
  for (const auto& k : cases) {
    server().script({ok_reply(k.reply.dump())});
    const auto got = run<std::vector<company::CompanyInvitation>>(
        [&] { return c.invitations(k.company, lease(), load()); });
    if (k.accepted) {
      EXPECT_EQ(got, std::nullopt) << k.name;
    } else {
      expect_error(got, kSignIn, k.name);
    }
  }
}

TEST_F(CompanyClient, RepliesMustEchoTheRequest) {
  using Call = std::function<std::optional<NativeError>()>;
  const auto c = client();
  const company::InviteMember bo{kInvitation, kPeer, "Bo", trust::MemberRole::member};
  const Call create = [&] {
    return run<company::CompanyReceipt>([&] { return c.create_company({kCompany, "Acme", "Ada"}, lease(), load()); });
  };
  const Call invite = [&] {
    return run<company::CompanyInvitation>([&] { return c.invite(kCompany, bo, lease(), load()); });
  };
  const Call decline = [&] {
    return run<company::Receipt>([&] { return c.decline_invitation(kCompany, kInvitation, lease(), load()); });
  };
  // Copies of the right answer with a single field changed, so that the refusal can only come from
  // that field.
  Json renamed = invitation(kPeer);
  renamed["targetName"] = "Eve";
  Json admin = invitation(kPeer);
  admin["role"] = "admin";
  // The reply for the far-off invite expires 605'001 ms after it is built, 5'001 ms beyond the ten
  // minutes. That leaves about five seconds for the cases before it; after a longer delay it would
  // fall inside the limit.
  const struct {
    std::string name;
    Call call;
    Json reply;
  } cases[] = {
      {"create under another id", create, Json{{"id", kOtherCompany}, {"name", "Acme"}}},
      {"create under another name", create, Json{{"id", kCompany}, {"name", "Acme Ltd"}}},
      {"invite to another user", invite, invitation(kUser)},
      {"invite of another company", invite, invitation(kPeer, kOtherCompany)},
      {"invite under another name", invite, renamed},
      {"invite with another role", invite, admin},
      {"invite far off", invite, invitation(kPeer, kCompany, 600'001 + 5'000)},
      {"decline of another invitation", decline, Json{{"id", kOwner}}},
  };
  for (const auto& k : cases) {
    server().script({ok_reply(k.reply.dump())});
    expect_error(k.call(), kSignIn, k.name);
  }
}

TEST_F(CompanyClient, NothingIsSentOutsideAStandingLease) {
  struct Case {
    std::string name;
    std::function<void(LeaseSpec&)> change;
  };
  const Case cases[] = {
      {"a token with a line feed", [](LeaseSpec& s) { s.bearer = "token\nInjected: yes"; }},
      {"no binding", [](LeaseSpec& s) { s.binding = nullptr; }},
      {"expired", [](LeaseSpec& s) { s.expires_at = std::chrono::system_clock::now() - std::chrono::seconds(1); }},
      {"signed out", [](LeaseSpec& s) { s.lifetime->invalidate(); }},
  };
  const auto c = client();
  const std::size_t before = server().seen().size();
  for (const auto& k : cases) {
    const LeaseSpec kept = lease_spec;
    k.change(lease_spec);
    // Read from kept because a case may have set the spec's own binding to null. The stored
    // credential still matches the session, so only the lease is at fault.
    const auto credential = credential_of(*kept.binding);
    LoadCredential stored = [credential] { return give(credential); };
    expect_error(run<std::vector<company::CompanySummary>>([&] { return c.list_companies(lease(), stored); }),
                 kSignIn, k.name);
    lease_spec = kept;
    // kept shares the lifetime object with lease_spec, so putting the spec back does not undo
    // invalidate(). Without a new lifetime, whatever runs after the signed-out case would be
    // refused for that reason alone.
    lease_spec.lifetime = std::make_shared<cloud::AuthLifetime>();
  }
  // A stored credential of another sign-in from the start.
  expect_error(run<std::vector<company::CompanySummary>>([&] { return c.list_companies(lease(), load(0)); }), kSignIn,
               "another session stored");
  EXPECT_EQ(server().seen().size(), before);
}

TEST_F(CompanyClient, EachCallJudgesItsAddressAndItsHeaderValuesInItsOwnOrder) {
  // A directory call refuses an unsendable token before it looks at the
  // address; every other call the other way round.
  struct Case {
    std::string name;
    bool unusable_base;
    bool unsendable_token;
    std::string fetched;
    std::string listed;
  };
  // Only the first case shows the order, since both faults are present: the fetch reports the
  // token with kSignIn, the list the address with kUnavailable. With one fault the two calls
  // agree.
  const Case cases[] = {
      {"both", true, true, kSignIn, kUnavailable},
      {"only the base", true, false, kUnavailable, kUnavailable},
      {"only the token", false, true, kSignIn, kSignIn},
  };
  const std::size_t before = server().seen().size();
  for (const auto& k : cases) {
    const LeaseSpec kept = lease_spec;
    if (k.unsendable_token) lease_spec.bearer = "token\r\nInjected: yes";
    const CompanyDirectoryClient c(k.unusable_base ? "ftp://example.test/api/" : server().url("/api/"),
                                   cloud::auth_wire::NativeHttp(&http_), {system_directory_clock()});
    const auto company = *company::parse_uuid_text(kCompany);
    expect_error(run<VerifiedCompanyDirectory>([&] { return c.fetch(company, lease(), load()); }), k.fetched,
                 k.name + ": fetch");
    expect_error(run<std::vector<company::CompanySummary>>([&] { return c.list_companies(lease(), load()); }),
                 k.listed, k.name + ": list");
    lease_spec = kept;
  }
  EXPECT_EQ(server().seen().size(), before) << "nothing sent";
}

TEST_F(CompanyClient, AReplyIsRefusedWhenTheSessionChangedMeanwhile) {
  server().script({ok_reply(team().dump())});
  const auto c = client();
  const auto id = *company::parse_uuid_text(kCompany);
  // load(1) gives the right credential once and another session's afterwards, so the request goes
  // out and the good directory that comes back is still refused.
  expect_error(run<VerifiedCompanyDirectory>([&] { return c.fetch(id, lease(), load(1)); }), kSignIn,
               "credential replaced after sending");
  // One load before sending and one after the reply; without the second the replaced session would
  // go unnoticed.
  EXPECT_EQ(loads.load(), 2);
}

TEST_F(CompanyClient, SigningOutEndsAWaitingFetch) {
  server().script({kNeverAnswer});
  const std::size_t before = server().seen().size();
  // A copy of the pointer, so the thread ends the very lifetime that the lease made in fetch()
  // refers to.
  auto lifetime = lease_spec.lifetime;
  std::thread signer([&] {
    // If no request shows up within ten seconds the thread signs out anyway, so that its loop ends
    // and join() returns; the count checked below then fails the test.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server().seen().size() == before && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lifetime->invalidate();
  });
  const auto got = fetch();
  // Joined before the ASSERT, since returning while the thread is joinable would end the whole
  // program.
  signer.join();
  ASSERT_EQ(server().seen().size(), before + 1) << "the request was sent before the sign-out";
  expect_error(got, kSignIn, "signed out while waiting");
}

TEST_F(CompanyClient, ABaseWithoutItsSlashLosesItsLastSegment) {
  server().script({ok_reply("[]")});
  // The route is resolved as a relative reference, which replaces what follows the last slash of
  // the base: "/api" gives /v1/chat/companies, while "/api/" gives /api/v1/chat/companies.
  const auto c = client("/api");
  EXPECT_EQ(run<std::vector<company::CompanySummary>>([&] { return c.list_companies(lease(), load()); }),
            std::nullopt);
  ASSERT_FALSE(server().seen().empty());
  EXPECT_EQ(server().seen().back().target, "/v1/chat/companies");
  EXPECT_FALSE(CompanyDirectoryClient::configured().ok()) << "no service is configured in this build";
}

}  // namespace
}  // namespace velmar::company_directory::test
