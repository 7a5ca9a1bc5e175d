#pragma once
// The page's requests through a proxy command, run against the fake service:
// what the page is told, and what the service saw of the one request a
// scripted reply lets through (none where the command must refuse first).
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/told.hpp"
#include "cloud/fake_cloud.hpp"

namespace velmar::test {

struct RelayedRequest {
  const char* name;
  std::string body;
  std::string reply;  // empty: nothing may be sent
  Told answer;
  std::string method, target, sent_body;  // what the service saw
};

// `ask` runs the command on a request body; `sent` checks the rest of what
// the service saw (its headers), which each service words its own way.
inline void check_relayed(FakeCloud& server, std::span<const RelayedRequest> cases,
                          const std::function<Told(const std::string& body)>& ask,
                          const std::function<void(const RelayedRequest&, const SeenRequest&)>& sent) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reply});
    const std::size_t before = server.seen().size();
    const Told told = ask(c.body);
    EXPECT_TRUE(told.ok == c.answer.ok && told.value == c.answer.value) << described(told);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size() - before, c.reply.empty() ? 0u : 1u);
    if (c.reply.empty()) continue;
    const auto& request = seen.back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.sent_body);
    sent(c, request);
  }
}

}  // namespace velmar::test
