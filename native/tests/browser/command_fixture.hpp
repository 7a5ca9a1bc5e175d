#pragma once
// The browser's commands dispatched over the recording host: what the
// command suites share. Each case runs in a process of its own, since the
// browser's shared state is process-wide.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/browser_commands.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "fake_browser.hpp"

namespace velmar::browser::test_support {

class HostedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_browser_handlers(table_);
    ctx_.states().manage<BrowserHost>(host_);
  }
  // Dispatches a command and lets what it posted to the main thread run.
  catalogue::Answer run(const std::string& name, Json payload = Json::object()) {
    auto a = test::dispatch_and_wait(table_, ctx_, name, std::move(payload));
    host_->settle();
    return a;
  }
  // The browser fails with plain texts; empty for an answer or another kind.
  static std::string error_of(const catalogue::Answer& a) {
    return a.ok() || !a.error().is_string() ? std::string() : a.error().get<std::string>();
  }

  catalogue::HandlerTable table_;
  RecordingContext ctx_;
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

}  // namespace velmar::browser::test_support
