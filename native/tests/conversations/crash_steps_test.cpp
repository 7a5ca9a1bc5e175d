// A process that stops dead at any step of a multi-step write leaves the
// old state or the whole new one, never a part.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "conversation_world.hpp"
#include "conversations/history_copy.hpp"
#include "conversations/session_context.hpp"
#include "fs/authorize.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Runs `work` in a child that exits at its `n`th file-system step; whether
// it stopped there.
template <class Work>
bool stopped_at_step(std::size_t n, Work work) {
  // The child works on its own copy of memory, so its hook and counter do not reach the parent.
  // What it leaves on disk is shared, and that is what the tests inspect.
  pid_t child = ::fork();
  if (child == 0) {
    std::size_t seen = 0;
    set_fs_step_hook([&](std::string_view) -> int {
      // Counting starts at zero, so n = 0 stops at the first step. _exit runs no destructors,
      // which means no clean-up code can tidy the disk, just as in a real crash.
      if (seen++ == n) ::_exit(42);
      return 0;
    });
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal did not exit normally and counts as a broken test, not as a stop.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) throw std::runtime_error("child failed");
  // Exit status 1 means the work ran to its end and reported failure. Status 0 is a finished run
  // and 42 a stop at the chosen step.
  if (WEXITSTATUS(status) == 1) throw std::runtime_error("the work failed without a fault");
  return WEXITSTATUS(status) == 42;
}

class CrashSteps : public test::ConversationWorld {
 protected:
  GrantedPath granted(const fs::path& path) {
    // Throws on refusal so that a wrong setup ends the test instead of passing as a crash result.
    auto g = authorize_existing_for_roles(ctx.states(), path, kDocumentRoles);
    if (!g) throw std::runtime_error(g.error().text());
    return std::move(*g);
  }
};

TEST_F(CrashSteps, AHistoryCopyIsPublishedWholeOrNotAtAll) {
  auto source = make_owner("notes");
  auto a = write_conversation("notes", test::kId, test::ready_transcript());
  auto b = write_conversation("notes", test::kOtherId, test::ready_transcript(test::kOtherId));
  // Moves the stop one step further each round until the work finishes. If the copy takes five
  // steps, rounds 0 to 4 crash and round 5 completes and ends the loop, so the number of steps
  // need not be known here.
  for (std::size_t n = 0;; ++n) {
    // A stopped round may leave staging files behind, so the destination is rebuilt before the
    // next one.
    fs::remove_all(root / "copy");
    auto destination = make_owner("copy");
    const bool crashed = stopped_at_step(n, [&] {
      return conversations::duplicate_conversation_companion(granted(source), granted(destination)).ok();
    });
    const auto published = root / "copy" / "Conversations";
    if (fs::exists(published)) {
      EXPECT_EQ(test::read_file(published / a.filename()), test::read_file(a)) << "step " << n;
      EXPECT_EQ(test::read_file(published / b.filename()), test::read_file(b)) << "step " << n;
      // Two names and no more: a leftover temporary file in the published folder would be a
      // partial result too.
      EXPECT_EQ(test::names_in(published).size(), 2u) << "step " << n;
    } else {
      // A missing folder is acceptable after a crash but not after a completed copy.
      EXPECT_TRUE(crashed) << "step " << n;
    }
    if (!crashed) break;
  }
}

TEST_F(CrashSteps, AMappingIsReplacedWholeOrNotAtAll) {
  auto doc = make_owner();
  auto file = write_conversation("notes", test::kId,
                                 test::transcript(test::kId, {{"user", "hi"}, {"assistant", "", "pending"}}));
  conversations::RunOwner owner{"owner", "conversation", test::kId, doc.string(), file.string()};
  auto context = *conversations::SessionContext::capture(ctx.states(), owner);
  const auto config = world.config();
  // The first save runs in the parent without a hook and provides the old state that later rounds
  // must either keep or replace.
  ASSERT_TRUE(conversations::SessionContext::save_with_context_tokens(context, config, conversations::Provider::Anthropic,
                                                                     std::nullopt, "old", "r", 1)
                  .ok());
  const auto mapping = *conversations::SessionContext::path(context, config, conversations::Provider::Anthropic);
  const std::string old_text = test::read_file(mapping);
  for (std::size_t n = 0;; ++n) {
    const bool crashed = stopped_at_step(n, [&] {
      return conversations::SessionContext::save_with_context_tokens(context, config, conversations::Provider::Anthropic,
                                                                     std::nullopt, "new", "r", 1)
          .ok();
    });
    const std::string now = test::read_file(mapping);
    // The mapping must be readable at this path after any stop, with the old text unchanged or
    // with the new session id in it.
    EXPECT_TRUE(now == old_text || now.find("\"session_id\":\"new\"") != std::string::npos) << "step " << n << ": " << now;
    if (!crashed) {
      // Without this, a save that reported success but wrote nothing would pass.
      EXPECT_NE(now, old_text);
      break;
    }
    // A crash after the replacement leaves the new text behind. Putting the old text back gives
    // the next round the same starting point.
    test::write_file(mapping, old_text);
  }
}

}  // namespace
}  // namespace velmar
