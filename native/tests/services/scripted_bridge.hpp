#pragma once
// Bridge areas answered by the test: each entry returns the text the test
// set (NULL for "no data"), may hold until released, and counts its calls
// and the texts freed. C entries carry no context, so one script per
// process is current at a time.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/app_icon_entries.hpp"
#include "bridge/calendar_entries.hpp"
#include "bridge/contacts_entries.hpp"

namespace velmar::test {

struct BridgeScript {
  std::optional<std::string> answer = std::string("ok");  // nullopt: NULL
  bool throws = false;                                    // a fault inside the call
  bool granted = true;
  std::atomic<int> calls{0}, freed{0};
  std::string last_query;
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;

  void hold() {
    std::lock_guard g(lock);
    held = true;
  }
  void release() {
    {
      std::lock_guard g(lock);
      held = false;
    }
    changed.notify_all();
  }

  static BridgeScript*& current() {
    static BridgeScript* script = nullptr;
    return script;
  }

  char* respond() {
    ++calls;
    {
      std::unique_lock g(lock);
      changed.wait(g, [&] { return !held; });
    }
    if (throws) throw std::runtime_error("the bridge call failed");
    if (!answer) return nullptr;
    char* out = static_cast<char*>(std::malloc(answer->size() + 1));
    std::memcpy(out, answer->c_str(), answer->size() + 1);
    return out;
  }
};

inline char* scripted() { return BridgeScript::current()->respond(); }
inline void scripted_free(char* text) {
  ++BridgeScript::current()->freed;
  std::free(text);
}
inline bool scripted_granted() {
  BridgeScript::current()->respond();
  return BridgeScript::current()->granted;
}

inline bridge::CalendarEntries scripted_calendar() {
  return {[] { return scripted(); },
          [] { return scripted_granted(); },
          [] { return scripted(); },
          [](const char*, const char*, const char*, const char*) { return scripted(); },
          [](const char*, const char*, const char*, bool, const char*, const char*, const char*, const char*) { return scripted(); },
          [](const char*, const char*, const char*, const char*, bool, const char*) { return scripted(); },
          [](const char*) { return scripted(); },
          scripted_free};
}

inline bridge::ContactsEntries scripted_contacts() {
  return {[] { return scripted(); },
          [] { return scripted_granted(); },
          [](const char* query, int) {
            BridgeScript::current()->last_query = query;
            return scripted();
          },
          [](const char* fields) {
            BridgeScript::current()->last_query = fields;
            return scripted();
          },
          scripted_free};
}

inline bridge::AppIconEntries scripted_icons() {
  return {[](const char*) { return scripted(); }, scripted_free};
}

}  // namespace velmar::test
