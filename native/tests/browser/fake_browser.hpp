/*
 * Stands in for the window and the command context so that browser code can run without a desktop.
 * FakeHost runs posted closures one after another on its own thread, and the view calls made there
 * write to plain fields and a log that a case reads back. Those fields have no lock, so a case
 * touches them before work is posted, inside on_thread, or after settle has returned.
 * RecordingContext guards its events with a mutex instead, and taken hands them over and starts a
 * new record.
 */
#pragma once
// A browser host that records what the views were asked to do; its "main
// thread" is a thread of its own, as in the app. And a command context that
// records the events sent.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "browser/browser_host.hpp"
#include "catalogue/command_context.hpp"
#include "support/runtime.hpp"
#include "support/state_registry.hpp"

namespace velmar::browser::test_support {

class FakeHost final : public BrowserHost {
 public:
  // The thread may call run() at once, so thread_ is declared after io_ and guard_, which are then
  // already built.
  FakeHost() : thread_([this] { io_.run(); }) {}
  ~FakeHost() override {
    // Dropping the guard lets run() return once the queue is empty, so closures already posted
    // still run before the join.
    guard_.reset();
    thread_.join();
  }
  void post(std::function<void()> fn) override {
    ++posts;
    boost::asio::post(io_, std::move(fn));
  }
  bool has_main_window() const override { return true; }
  bool has_page() const override { return page; }
  bool has_controls() const override { return controls; }
  Result<Ok, std::string> create_page(const Rect& at, const std::string& url, PageHooks h) override {
    page = true;
    page_at = at;
    this->url = url;
    // Kept so that a case can call the hooks as the real page view would.
    hooks = std::move(h);
    log.push_back("create page " + url);
    return Ok{};
  }
  Result<Ok, std::string> create_controls(const Rect& at) override {
    // A text set by the case makes the creation fail before anything is recorded, so has_controls
    // stays as it was.
    if (!controls_error.empty()) return fail(controls_error);
    controls = true;
    controls_at = at;
    log.push_back("create controls");
    return Ok{};
  }
  // Placements are left out of the log, so a case that compares the whole log reads page_at or
  // controls_at for them.
  void place_page(const Rect& at) override { page_at = at; }
  void place_controls(const Rect& at) override { controls_at = at; }
  void set_page_visible(bool v) override { log.push_back(v ? "show page" : "hide page"); }
  void set_controls_visible(bool v) override { log.push_back(v ? "show controls" : "hide controls"); }
  Result<Ok, std::string> navigate_page(const std::string& to) override {
    url = to;
    log.push_back("navigate " + to);
    return Ok{};
  }
  Result<Ok, std::string> reload_page() override {
    log.push_back("reload");
    return Ok{};
  }
  void run_page_action(PageAction a) override {
    log.push_back(a == PageAction::GoBack ? "back" : a == PageAction::GoForward ? "forward" : "stop");
  }
  void focus_page() override { log.push_back("focus page"); }
  void focus_main_view() override { log.push_back("focus main"); }
  void focus_controls() override { log.push_back("focus controls"); }
  Result<Ok, std::string> evaluate_in_page(const std::string& script, PageAnswer answered) override {
    if (!evaluate_error.empty()) return fail(evaluate_error);
    scripts.push_back(script);
    // A script sent without a callback is recorded but adds nothing to answers, so the two lists
    // need not match by index.
    if (answered) answers.push_back(std::move(answered));
    return Ok{};
  }
  std::optional<std::string> page_url() const override { return url; }
  PageReading read_page() const override { return reading; }
  std::optional<Point> pointer_position() const override { return std::nullopt; }
  bool main_window_focused() const override { return false; }
  void evaluate_in_site(const std::string& script) override { site_scripts.push_back(script); }
  void evaluate_in_controls(const std::string& script) override { controls_scripts.push_back(script); }
  void set_page_muted(bool m) override { log.push_back(m ? "mute" : "unmute"); }
  void set_page_appearance(Appearance a) override {
    log.push_back(a == Appearance::Dark ? "dark" : a == Appearance::Light ? "light" : "system colours");
  }
  // The cast drops the fraction: 1.0 is logged as "fade 1", but 0.5 would be logged as "fade 0".
  void fade_controls(double alpha) override { log.push_back("fade " + std::to_string(static_cast<int>(alpha))); }
  bool page_fullscreen() const override { return fullscreen; }
  void redraw_page() override { log.push_back("redraw"); }
  // Without a page the answer is an immediate nothing; with snapshot_image set it is that image,
  // also at once. Otherwise the callback is kept until the case calls it, which leaves a snapshot
  // pending.
  void snapshot_page(SnapshotAnswer taken) override {
    if (!page) return taken(std::nullopt);
    if (snapshot_image) return taken(*snapshot_image);
    snapshots.push_back(std::move(taken));
  }
  void close_window(const std::string& label) override { log.push_back("close " + label); }

  // Waits until everything posted so far has run on the host's thread.
  void settle() {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
      // Notifying under the lock keeps the waiter from returning, and destroying cv, before the
      // notification is done.
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
  }
  // Runs fn on the host's thread and waits for it.
  void on_thread(std::function<void()> fn) {
    post(std::move(fn));
    settle();
  }

  bool page = false, controls = false;
  Rect page_at, controls_at;
  std::string url, controls_error, evaluate_error;
  std::vector<std::string> scripts;
  std::vector<std::string> site_scripts;
  std::vector<std::string> controls_scripts;
  bool fullscreen = false;
  std::vector<PageAnswer> answers;  // evaluations awaiting their text
  std::vector<SnapshotAnswer> snapshots;  // snapshots awaiting their image
  std::optional<std::string> snapshot_image;  // when set, every snapshot gives it at once
  PageHooks hooks;
  PageReading reading;
  std::vector<std::string> log;
  std::atomic<int> posts{0};  // closures handed to the host's thread so far

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{io_.get_executor()};
  std::thread thread_;
};

class RecordingContext final : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view event, Json payload, catalogue::EventTarget target) override {
    // Events may be sent from the main thread and from the pool, hence the lock. Only the label of
    // the target is kept.
    std::lock_guard lock(m);
    events.push_back({std::string(event), std::move(payload), target.label});
  }
  struct Event {
    std::string name;
    Json payload;
    std::string to;
  };
  std::vector<Event> taken() {
    std::lock_guard lock(m);
    // Leaves an empty list behind, so each call gives just the events sent since the one before.
    return std::exchange(events, {});
  }
  std::mutex m;
  std::vector<Event> events;

 private:
  StateRegistry states_;
  Runtime runtime_{2, 2};
};

}  // namespace velmar::browser::test_support
