#include "platform/alarm_notifications.hpp"

#include <libnotify/notify.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "support/start_thread.hpp"

namespace velmar {

namespace {
struct Post {
  std::string id, title, body;
};

// One worker owns libnotify and the notifications by identifier.
class Notifier {
 public:
  void post(Post p) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(p));
    if (!started_) {
      auto worker = start_detached("notifications", [this] { run(); });
      started_ = worker.ok();
      // Without a worker the alarm shows nothing, as without a server; the
      // next alarm tries to make one again.
      if (!started_) {
        std::fprintf(stderr, "Velmar: %s\n", worker.error().text().c_str());
        queue_.clear();
      }
    }
    changed_.notify_all();
  }

  bool settle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    const bool ready = notify_init("Velmar");
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      Post p = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      if (ready) show(p);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  void show(const Post& p) {
    gchar* body = g_markup_escape_text(p.body.c_str(), -1);
    NotifyNotification*& shown = shown_[p.id];
    if (shown) {
      notify_notification_update(shown, p.title.c_str(), body, nullptr);
    } else {
      shown = notify_notification_new(p.title.c_str(), body, nullptr);
    }
    g_free(body);
    // A failed post shows nothing; the alarm itself has already rung.
    (void)notify_notification_show(shown, nullptr);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Post> queue_;
  bool started_ = false;
  bool busy_ = false;
  std::map<std::string, NotifyNotification*> shown_;  // worker only
};

Notifier& notifier() {
  static Notifier* one = new Notifier;  // lives as long as its worker
  return *one;
}

bool readable(const char* text) { return !text || g_utf8_validate(text, -1, nullptr); }
}  // namespace

bool alarm_notifications_settle(int timeout_ms) { return notifier().settle(std::chrono::milliseconds(timeout_ms)); }

}  // namespace velmar

extern "C" void velmar_alarm_notify(const char* id, const char* title, const char* body) {
  using velmar::readable;
  if (!readable(id) || !readable(title) || !readable(body)) return;
  velmar::notifier().post({id ? id : "", title ? title : "", body ? body : ""});
}
