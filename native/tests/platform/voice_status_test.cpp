// The voice status command as the window asks for it: the command waits on
// the blocking pool while the native report is made on the GLib main loop,
// which this test thread runs.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "catalogue/dispatcher.hpp"
#include "platform/main_loop.hpp"
#include "platform/voice/voice_entries.hpp"
#include "services/voice/voice_commands.hpp"
#include "services/voice/voice_state.hpp"
#include "support/running_context.hpp"
#include "support/scoped_env.hpp"

namespace velmar::test {
namespace {

class VoiceStatusCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.states().manage(std::make_shared<voice::VoiceState>());
    auto desk = std::make_shared<voice::VoiceDesk>();
    desk->bridge = {velmar_voice_status, velmar_voice_start, velmar_voice_speak, velmar_voice_stop, velmar_voice_cancel};
    desk->post_main = [](std::function<void()> fn) {
      post_main(std::move(fn));
      return true;
    };
    ctx.states().manage(std::move(desk));
    voice::register_voice_handlers(table);
  }

  // The answer, or a failed test when none comes within ten seconds.
  Json status() {
    catalogue::Dispatcher dispatcher(table, ctx);
    auto answered = std::make_shared<std::pair<std::mutex, std::optional<catalogue::Answer>>>();
    const bool taken = dispatcher.dispatch(
        catalogue::Request{"voice_status", catalogue::Payload{Json::object(), false}, "main"},
        [answered](catalogue::Answer a) {
          std::lock_guard lock(answered->first);
          answered->second.emplace(std::move(a));
        });
    EXPECT_TRUE(taken);
    auto done = [&] {
      std::lock_guard lock(answered->first);
      return answered->second.has_value();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    if (!done()) {
      ADD_FAILURE() << "voice_status gave no answer within 10 s";
      return Json();
    }
    auto& answer = *answered->second;
    if (!answer) {
      ADD_FAILURE() << answer.error().dump();
      return Json();
    }
    return *answer;
  }

  RunningContext ctx;
  catalogue::HandlerTable table;
};

// A locale variable whose value is not UTF-8 names no locale the machine
// has: the report is the one made without any locale.
TEST_F(VoiceStatusCommand, ALocaleNameThatIsNotUtf8CountsAsNoLocale) {
  Json without_locale;
  {
    ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
    without_locale = status();
  }
  ASSERT_EQ(without_locale.size(), 6u) << without_locale.dump();
  EXPECT_EQ(without_locale["locale"], "");

  struct Case {
    const char* variable;
    const char* value;
  };
  const Case cases[] = {
      {"LC_ALL", "\xff\xfe"},
      {"LC_MESSAGES", "d\xe9_DE.ISO-8859-1"},  // a Latin-1 byte in the name
      {"LANG", "fr_\xc3"},                      // a sequence cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
    ScopedEnv bad(c.variable, c.value);
    EXPECT_EQ(status(), without_locale);
  }
}

}  // namespace
}  // namespace velmar::test
