// A page that starts over (a load, or its web process ending) leaves no AI
// work running, whether or not the automation bridge was ever started.
#include <gtest/gtest.h>

#include "agents/run_registry.hpp"
#include "app/app.hpp"
#include "app/automation_page.hpp"

namespace velmar::app {
namespace {

TEST(AiWork, APageThatIsGoneStopsEveryAgentRun) {
  App app;
  auto ai = app.states().manage(std::make_shared<agents::AiState>());
  const agents::RunOwner owner{"owner-doc", "conversation-doc", "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c", "/w/notes.md",
                               "/w/notes/Conversations/0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c.md"};
  auto lease = ai->reserve("request-1", owner, 1);
  ASSERT_TRUE(lease);
  EXPECT_FALSE(lease->flag()->load());

  automation_page_gone(app);
  EXPECT_TRUE(lease->flag()->load());
  // Nothing was torn down: a new run may start once the old one has ended.
  { agents::Lease ended = std::move(*lease); }
  EXPECT_TRUE(ai->reserve("request-2", owner, 2));
}

}  // namespace
}  // namespace velmar::app
