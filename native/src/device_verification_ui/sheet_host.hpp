#pragma once
// What the sheets' core needs of the window system, behind an interface so
// that the core never sees it: the three calls that draw a sheet, posting to
// the main thread, the window `main`, and the state event to the page.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmar::device_verification_ui {

// Called once on the main thread when a shown sheet closes: outcome 1 with
// the expected code (64 upper-case hex digits, length 64) on approval,
// otherwise 0 with a null code and length 0. The code lives only during the
// call.
extern "C" {
typedef void (*SheetResult)(std::uint64_t request, std::int32_t outcome, const char* code, std::int64_t length);
}

// The drawing side. Main thread only; a refusal shows nothing and never
// calls `result`.
class SheetShim {
 public:
  virtual ~SheetShim() = default;
  virtual bool show_verification(std::uint64_t request, void* parent, const char* text, const char* expected,
                                 bool preview, SheetResult result) = 0;
  virtual bool show_review(std::uint64_t request, void* parent, const char* body, std::size_t body_length,
                           const char* details, std::size_t details_length, const char* expected,
                           const char* comparison, std::uint8_t kind, SheetResult result) = 0;
  // Ends the open sheet with outcome 0 if it carries `request`.
  virtual void cancel(std::uint64_t request) = 0;
};

// The application handle a request keeps.
class SheetHost {
 public:
  virtual ~SheetHost() = default;
  // Tells the window `main` that a sheet request began or ended; never waits.
  virtual void emit_state_changed() = 0;
  // Runs fn on the main thread later; false when it cannot be posted.
  virtual bool post_main(std::function<void()> fn) = 0;
  // Main thread only: the native window of `main`, or null.
  virtual void* main_window() = 0;
  virtual SheetShim& shim() = 0;
};

}  // namespace velmar::device_verification_ui
