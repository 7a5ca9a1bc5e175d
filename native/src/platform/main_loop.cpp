#include "platform/main_loop.hpp"

#include <glib.h>

namespace velmar {

void post_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // An idle source rather than g_main_context_invoke: the latter would run
  // at once when called on the main thread, before the caller has finished.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmar
