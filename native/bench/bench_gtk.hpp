#pragma once
// What the benches driving GTK and WebKit on the main thread share: a
// bounded wait that runs the main loop, and a clear way out.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace velmar::bench {

[[noreturn]] inline void fail(const char* bench, const char* what) {
  std::fprintf(stderr, "%s: %s\n", bench, what);
  std::exit(1);
}

// Runs the main loop until `done` holds; false when `bound` passed first.
// A timer wakes the loop so the bound holds while nothing else happens.
inline bool run_until(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

}  // namespace velmar::bench
