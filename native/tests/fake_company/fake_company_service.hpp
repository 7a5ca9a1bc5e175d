#pragma once
// The company routes of the cloud service with state of their own, for
// tests that run more than one app against one service: one company and
// its members, each member signing in with a refresh token of its own. A
// request's user is the one its bearer token was issued to.
//   POST v1/auth/token {"refreshToken", ...} -> {"accessToken", "expiresIn"}
//   GET  v1/chat/companies                   -> [{"id", "name", "role"}]
//   GET  v1/chat/companies/<id>/directory    -> the directory snapshot
// Anything else, or a request without a known token, is refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/fake_cloud.hpp"
#include "support/json.hpp"

namespace velmar::test {

struct FakeMember {
  std::string user;
  std::string refresh_token;
  std::string name;
  std::string role = "member";
};

struct FakeCompany {
  std::string id;
  std::string name;
  std::vector<FakeMember> members;
  std::uint64_t revision = 3;
};

class FakeCompanyService {
 public:
  using WallMs = std::function<std::uint64_t()>;
  // `prefix` is the base address's path ("/api/").
  FakeCompanyService(FakeCompany company, std::string prefix, WallMs now);

  // {"company": {"id", "name"}, "members": [{"user", "refreshToken", "name", "role"}]}
  static std::optional<FakeCompany> read(const Json& config);

  std::string answer(const SeenRequest& request);

 private:
  const FakeMember* bearer(const SeenRequest& request) const;

  FakeCompany company_;
  std::string prefix_;
  WallMs now_;
  std::mutex lock_;
  std::map<std::string, std::string> tokens_;  // bearer token -> user
  std::uint64_t issued_ = 0;
};

}  // namespace velmar::test
