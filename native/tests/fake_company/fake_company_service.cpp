/*
 * Answers a client's HTTP requests as a company server would, from a company held in memory. A
 * refresh token is exchanged for an access token, which the other routes need to find the calling
 * member and then list the company or give its directory snapshot. Issued tokens are kept in the
 * object, and each request is answered under one lock.
 */
#include "fake_company/fake_company_service.hpp"

#include "company_directory/snapshot_text.hpp"
#include "support/json_bounded.hpp"

namespace velmar::test {

namespace {

// Only reported to the client: the stored tokens carry no time and bearer() checks none.
constexpr std::uint64_t kTokenSeconds = 3'600;
// Within the directory's longest validity window.
constexpr std::uint64_t kSnapshotMs = 110'000;

std::string json_answer(unsigned status, const Json& body) {
  return http_reply(status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, body.dump());
}
std::string refused(unsigned status) { return json_answer(status, Json{{"error", "refused"}}); }

}  // namespace

FakeCompanyService::FakeCompanyService(FakeCompany company, std::string prefix, WallMs now)
    : company_(std::move(company)), prefix_(std::move(prefix)), now_(std::move(now)) {}

std::optional<FakeCompany> FakeCompanyService::read(const Json& config) {
  // value() with a null default turns a missing key into a value of the wrong type, so one test
  // covers both. The config must be known to be an object first, because value() throws on other
  // types.
  if (!config.is_object() || !config.value("company", Json()).is_object() ||
      !config.value("members", Json()).is_array())
    return std::nullopt;
  FakeCompany company;
  const Json& about = config["company"];
  if (!about.value("id", Json()).is_string() || !about.value("name", Json()).is_string()) return std::nullopt;
  company.id = about["id"];
  company.name = about["name"];
  for (const Json& m : config["members"]) {
    // One malformed member rejects the whole config, but an empty member list is accepted.
    for (const char* key : {"user", "refreshToken", "name", "role"})
      if (!m.is_object() || !m.value(key, Json()).is_string()) return std::nullopt;
    company.members.push_back({m["user"], m["refreshToken"], m["name"], m["role"]});
  }
  return company;
}

// Returns a pointer into the member list, or null when the header, the scheme or the token does
// not match. Header names are looked up in lower case.
const FakeMember* FakeCompanyService::bearer(const SeenRequest& request) const {
  auto header = request.headers.find("authorization");
  if (header == request.headers.end() || header->second.rfind("Bearer ", 0) != 0) return nullptr;
  auto token = tokens_.find(header->second.substr(7));
  if (token == tokens_.end()) return nullptr;
  for (const auto& member : company_.members)
    if (member.user == token->second) return &member;
  return nullptr;
}

std::string FakeCompanyService::answer(const SeenRequest& request) {
  // Covers the counter and the token map, so two logins at once cannot get the same number.
  std::lock_guard guard(lock_);
  if (request.target.rfind(prefix_, 0) != 0) return refused(404);
  // The prefix must end in the slash: with "/x/", the target "/x/v1/auth/token" leaves
  // "v1/auth/token".
  const std::string route = request.target.substr(prefix_.size());
  if (request.method == "POST" && route == "v1/auth/token") {
    const Json body = parse_bounded<Json>(request.body);
    if (!body.is_object() || !body.value("refreshToken", Json()).is_string()) return refused(400);
    for (const auto& member : company_.members) {
      if (member.refresh_token != body["refreshToken"]) continue;
      // The counter makes each token new, and earlier ones stay valid because none is removed.
      const std::string token = "access-" + std::to_string(++issued_) + "-" + member.user;
      tokens_[token] = member.user;
      return json_answer(200, Json{{"accessToken", token}, {"expiresIn", kTokenSeconds}});
    }
    return refused(401);
  }
  // The token route comes before this check since its caller has no access token yet. Past it, an
  // unknown route gives 401 without a token and 404 with one.
  const FakeMember* caller = bearer(request);
  if (!caller) return refused(401);
  if (request.method == "GET" && route == "v1/chat/companies")
    return json_answer(200, Json::array({Json{{"id", company_.id}, {"name", company_.name}, {"role", caller->role}}}));
  if (request.method == "GET" && route == "v1/chat/companies/" + company_.id + "/directory") {
    // The clock is read once, so the window runs exactly from 1 second before this moment to 110
    // seconds after it.
    const std::uint64_t now = now_();
    company_directory::test::SnapshotText text{company_.id, {}, now - 1'000, now + kSnapshotMs, company_.revision};
    for (const auto& member : company_.members)
      text.members.push_back({member.user, member.role, "active", member.name});
    return json_answer(200, company_directory::test::snapshot_json(text));
  }
  return refused(404);
}

}  // namespace velmar::test
