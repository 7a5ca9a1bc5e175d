#pragma once
// The window system's event loop, the one thread that may touch windows.
#include <functional>

namespace velmar {

// Runs fn on the main thread (the GLib main loop), in posting order, after
// the caller returns even when the caller is the main thread. Safe from any
// thread.
void post_main(std::function<void()> fn);

}  // namespace velmar
