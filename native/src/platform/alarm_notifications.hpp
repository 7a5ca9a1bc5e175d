#pragma once
// Alarm notifications through the desktop's notification server
// (libnotify). One notification per identifier: a later alarm of the same
// identifier replaces the one shown. The D-Bus calls run on a worker thread
// of their own, so a slow or missing server never stalls the window.

extern "C" {
// Posts or replaces the notification `id`. The title travels as the
// notification's plain-text summary; the body is escaped, so servers that
// render markup in bodies show the text as it is. Returns at once; text
// that is not UTF-8 is dropped, and no failure is reported.
void velmar_alarm_notify(const char* id, const char* title, const char* body);
}

namespace velmar {
// Until every notification posted so far has been handed to the server
// (for tests and exit); false after `timeout_ms`.
bool alarm_notifications_settle(int timeout_ms);
}  // namespace velmar
