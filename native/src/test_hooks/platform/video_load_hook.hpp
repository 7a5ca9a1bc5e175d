#pragma once
// A test's view of the video libraries' loads: the hook runs on the thread
// of each load, so a test can see that the main thread never does one, and
// answers true to fail that load as a missing library would. Empty: none.
#include <functional>

namespace velmar::test_hooks {

void set_video_load_hook(std::function<bool()> hook);

}  // namespace velmar::test_hooks
