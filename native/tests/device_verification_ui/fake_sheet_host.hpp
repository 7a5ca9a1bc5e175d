#pragma once
// A sheet host whose "main thread" is the test itself: posted work waits in
// a queue until the test runs it, and the shim records what it was asked to
// show and answers the way the test sets it up.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "device_verification_ui/sheet_host.hpp"

namespace velmar::device_verification_ui::test {

struct Shown {
  std::uint64_t request = 0;
  std::uint8_t kind = 0;
  std::string text;
  std::optional<std::string> details;
  std::string expected;
  std::string comparison;
  bool preview = false;
  SheetResult result = nullptr;
};

class FakeSheetHost final : public SheetHost, public SheetShim {
 public:
  void emit_state_changed() override {
    std::lock_guard lock(mutex_);
    ++events;
  }
  bool post_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    if (!posting) return false;
    queue_.push_back(std::move(fn));
    return true;
  }
  void* main_window() override { return has_main ? this : nullptr; }
  SheetShim& shim() override { return *this; }

  bool show_verification(std::uint64_t request, void* parent, const char* text, const char* expected, bool preview,
                         SheetResult result) override {
    if (parent != this || !accepts) return false;
    shown = Shown{request, 0, text, std::nullopt, expected, expected, preview, result};
    return true;
  }
  bool show_review(std::uint64_t request, void* parent, const char* body, std::size_t body_length,
                   const char* details, std::size_t details_length, const char* expected, const char* comparison,
                   std::uint8_t kind, SheetResult result) override {
    if (parent != this || !accepts) return false;
    shown = Shown{request,
                  kind,
                  std::string(body, body_length),
                  details ? std::optional<std::string>(std::string(details, details_length)) : std::nullopt,
                  expected,
                  comparison,
                  false,
                  result};
    return true;
  }
  // As the real sheet does: the open sheet with that id answers 0.
  void cancel(std::uint64_t request) override {
    cancels.push_back(request);
    if (answers_cancel && shown && shown->request == request) {
      auto result = shown->result;
      shown.reset();
      result(request, 0, nullptr, 0);
    }
  }

  // Runs what was posted so far, in order; answers how many ran.
  int run_main() {
    int ran = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++ran;
    }
  }
  int event_count() {
    std::lock_guard lock(mutex_);
    return events;
  }

  bool has_main = true;
  bool accepts = true;
  bool posting = true;
  bool answers_cancel = true;  // false: a sheet whose main loop no longer answers
  std::optional<Shown> shown;
  std::deque<std::uint64_t> cancels;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  int events = 0;
};

}  // namespace velmar::device_verification_ui::test
