// The fake company service that the end-to-end tests share between apps:
// each caller is answered as the member its token was issued to, and
// nothing is answered without one.
#include <gtest/gtest.h>

#include "fake_company/fake_company_service.hpp"
#include "support/json_bounded.hpp"

namespace velmar::test {
namespace {

// The "another company's directory" case below uses this id with only its first digit changed from
// 6 to 7, so the two must stay different.
const std::string kCompany = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
const std::string kAda = "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4";
const std::string kBo = "2d8b4e3a-5f6c-4d7e-8f90-a1b2c3d4e5f6";
// The service reads this constant as its clock, so the validity window of a directory can be
// compared with an exact now.
constexpr std::uint64_t kNow = 1'800'000'000'000;

struct Reply {
  unsigned status = 0;
  Json body;
};

// Splits a raw HTTP reply by position: "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 200 OK"
// the digits 200 start at offset 9. The body starts four characters after the blank line is found,
// past both line ends. Since ask() sends every reply through here, the no-store header is checked
// on refusals as well as successes.
Reply parsed(const std::string& reply) {
  Reply out;
  out.status = static_cast<unsigned>(std::stoul(reply.substr(9, 3)));
  const auto at = reply.find("\r\n\r\n");
  out.body = parse_bounded<Json>(reply.substr(at + 4));
  EXPECT_NE(reply.find("Cache-Control: no-store"), std::string::npos) << reply;
  return out;
}

class FakeCompanyServiceTest : public ::testing::Test {
 protected:
  // The route is given without "/api/", the prefix the service is built with. An empty token
  // leaves the authorization header out altogether, which is how the cases without a token are
  // made.
  Reply ask(std::string method, std::string route, std::string token = "", std::string body = "") {
    SeenRequest request{std::move(method), "/api/" + std::move(route), {}, std::move(body)};
    if (!token.empty()) request.headers["authorization"] = "Bearer " + token;
    return parsed(service.answer(request));
  }
  // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a
  // refusal whose body lacks the field, the caller gets an empty string, which ask() treats as no
  // token.
  std::string token_of(const std::string& refresh) {
    auto reply = ask("POST", "v1/auth/token", "", Json{{"refreshToken", refresh}}.dump());
    EXPECT_EQ(reply.status, 200u);
    return reply.body.value("accessToken", "");
  }

  static Json config() {
    return Json{{"company", {{"id", kCompany}, {"name", "Acme"}}},
                {"members", Json::array({
                                {{"user", kAda}, {"refreshToken", "rt.ada"}, {"name", "Ada"}, {"role", "owner"}},
                                {{"user", kBo}, {"refreshToken", "rt.bo"}, {"name", "Bo"}, {"role", "member"}},
                            })}};
  }
  // The result of read() is dereferenced unchecked, so config() must stay a configuration the
  // service accepts. gtest builds a new fixture for each test, so no test sees tokens issued in
  // another.
  FakeCompanyService service{*FakeCompanyService::read(config()), "/api/", [] { return kNow; }};
};

TEST_F(FakeCompanyServiceTest, EachCallerIsAnsweredAsTheMemberItsTokenNames) {
  const std::string ada = token_of("rt.ada");
  const std::string bo = token_of("rt.bo");
  ASSERT_NE(ada, bo);
  struct Case {
    std::string what, method, route, token;
    unsigned status;
    Json body;  // null: only the status is checked
  };
  const std::string directory = "v1/chat/companies/" + kCompany + "/directory";
  // A missing or unknown token gives 401, while a valid one on a foreign company, an unserved
  // route or the wrong method gives 404.
  const std::vector<Case> cases = {
      {"an unknown refresh token", "POST", "v1/auth/token", "", 401, nullptr},
      {"no token", "GET", "v1/chat/companies", "", 401, nullptr},
      {"a token it never issued", "GET", "v1/chat/companies", "access-9-" + kAda, 401, nullptr},
      {"Ada's list", "GET", "v1/chat/companies", ada, 200,
       Json::array({{{"id", kCompany}, {"name", "Acme"}, {"role", "owner"}}})},
      {"Bo's list", "GET", "v1/chat/companies", bo, 200,
       Json::array({{{"id", kCompany}, {"name", "Acme"}, {"role", "member"}}})},
      {"another company's directory", "GET", "v1/chat/companies/7f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5/directory", bo,
       404, nullptr},
      {"a route it does not serve", "GET", "v1/chat/invitations", ada, 404, nullptr},
      {"a list by POST", "POST", "v1/chat/companies", ada, 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the token route needs a body. "rt.eve" belongs to no member in config(), hence the 401
    // expected in the first row.
    const std::string body = c.route == "v1/auth/token" ? Json{{"refreshToken", "rt.eve"}}.dump() : "";
    const Reply reply = ask(c.method, c.route, c.token, body);
    EXPECT_EQ(reply.status, c.status);
    if (!c.body.is_null()) {
      EXPECT_EQ(reply.body, c.body);
    }
  }
  // Both members see one directory, valid from just before now.
  for (const auto& token : {ada, bo}) {
    const Reply reply = ask("GET", directory, token);
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body["account_id"], kCompany);
    EXPECT_EQ(reply.body["members"].size(), 2u);
    EXPECT_LE(reply.body["issued_at"].get<std::uint64_t>(), kNow);
    EXPECT_GT(reply.body["expires_at"].get<std::uint64_t>(), kNow);
    // The subtraction is unsigned, so it means something only when the two checks above hold:
    // issued_at is at most kNow and expires_at is beyond it. The window may then span at most
    // 120,000 in kNow's unit.
    EXPECT_LE(reply.body["expires_at"].get<std::uint64_t>() - reply.body["issued_at"].get<std::uint64_t>(), 120'000u);
  }
}

// The full member is accepted by the last check, which shows that each refusal before it comes
// from the one part left out and not from some other flaw in the data.
TEST_F(FakeCompanyServiceTest, AConfigurationMissingAMembersFieldIsRefused) {
  const Json member = {{"user", kAda}, {"refreshToken", "rt.ada"}, {"name", "Ada"}, {"role", "owner"}};
  for (const char* key : {"user", "refreshToken", "name", "role"}) {
    SCOPED_TRACE(key);
    // A fresh copy each round keeps exactly one field missing at a time.
    Json without = member;
    without.erase(key);
    EXPECT_FALSE(FakeCompanyService::read(Json{{"company", {{"id", kCompany}, {"name", "Acme"}}},
                                               {"members", Json::array({without})}}));
  }
  EXPECT_FALSE(FakeCompanyService::read(Json{{"members", Json::array({member})}}));
  EXPECT_TRUE(FakeCompanyService::read(
      Json{{"company", {{"id", kCompany}, {"name", "Acme"}}}, {"members", Json::array({member})}}));
}

}  // namespace
}  // namespace velmar::test
