#pragma once
// A desktop of our own making for the browser's outside opening: defaults
// and handlers by scheme; launches and prompts are recorded, prompts wait
// for the case to answer them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "browser/outside_apps.hpp"
#include "browser/page_rules.hpp"

namespace velmar::browser::test_support {

class FakeApps final : public OutsideApps {
 public:
  std::optional<DesktopApp> default_for(const std::string& url) override {
    std::lock_guard lock(m);
    auto it = defaults.find(url_scheme(url));
    return it == defaults.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<DesktopApp> all_for(const std::string& url) override {
    std::lock_guard lock(m);
    return handlers[url_scheme(url)];
  }
  Result<Ok, std::string> launch(const DesktopApp& app, const std::string& url) override {
    std::lock_guard lock(m);
    launched.push_back(app.id + " " + url);
    changed.notify_all();
    return Ok{};
  }
  void ask(const DesktopApp& app, std::function<void(AppLinkAnswer)> answered) override {
    std::lock_guard lock(m);
    asked.push_back(app.id);
    pending.push_back(std::move(answered));
    changed.notify_all();
  }
  // Waits (bounded) until `n` launches were made; answers what was made.
  std::vector<std::string> launches(std::size_t n) {
    std::unique_lock lock(m);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return launched.size() >= n; }));
    return launched;
  }
  std::vector<std::string> prompts(std::size_t n) {
    std::unique_lock lock(m);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return asked.size() >= n; }));
    return asked;
  }

  std::mutex m;
  std::condition_variable changed;
  std::map<std::string, DesktopApp> defaults;
  std::map<std::string, std::vector<DesktopApp>> handlers;
  std::vector<std::string> launched, asked;
  std::vector<std::function<void(AppLinkAnswer)>> pending;
};

}  // namespace velmar::browser::test_support
