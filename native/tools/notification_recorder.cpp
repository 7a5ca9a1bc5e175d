// Holds the desktop's notification service on the session bus and prints
// each notification posted to it as one JSON line, for the end-to-end
// tests of alarms. Prints "ready" once it holds the name; ends when its
// standard input closes.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/notification_server.hpp"

int main() {
  std::mutex out;
  velmar::test::NotificationServer server([&](const velmar::test::Posted& p) {
    std::lock_guard lock(out);
    std::cout << nlohmann::json{{"replaces", p.replaces}, {"summary", p.summary}, {"body", p.body}, {"id", p.id}}.dump()
              << std::endl;
  });
  if (!server.owned()) {
    std::cerr << "the notification service is held by another program\n";
    return 1;
  }
  {
    std::lock_guard lock(out);
    std::cout << "ready" << std::endl;
  }
  for (int c; (c = std::getchar()) != EOF;) {
  }
  return 0;
}
